import { useEffect, useRef } from "react";
import type { DocNode } from "../bridge/types";
import { BodyPreview } from "../editor/preview";
import { ROOT_ID } from "../doc/snapshot";
import { useWriting } from "../editor/part";
import { t } from "../i18n/active";
import { useLang, useSession } from "../frame/hooks";
import { fileName } from "../frame/settings";
import { displayTitle } from "../doc/titles";
import { inGraveyard, treeOf } from "../outline/tree";

/** The focused node, read-only: its ancestor path as heading, then its body. */
export function NodePreview() {
  useLang();
  const session = useSession();
  const index = session.index;
  if (!index) return null;
  const tree = treeOf(index);
  const node = tree.node(session.focus);
  if (!node) return null;
  const titleOf = (id: string) => {
    if (id === ROOT_ID) return fileName(session.path ?? "");
    const n = tree.node(id);
    return n ? displayTitle(n) : id;
  };
  const heading = [...tree.ancestors(node.id), node.id].map(titleOf).join(" › ");
  return (
    <>
      <h2>{heading}</h2>
      <ReadOnlyBody node={node} />
    </>
  );
}

/**
 * The body drawn as the editor draws it, read-only. A click writes there at
 * that position; a click on a link to another node opens that node.
 */
export function ReadOnlyBody({ node }: { node: DocNode }) {
  const { outline } = useWriting();
  const session = useSession();
  // The graveyard is read-only: nothing there invites writing.
  const writable = session.index !== null && !inGraveyard(treeOf(session.index), node.id) && node.role !== "grave";
  const blank = node.body.trim() === "";
  return (
    <div
      className="readonly-body"
      onClick={(e) => {
        // The drawn text answers its own clicks; this is the room around it.
        if (!(e.target as Element).closest(".cm-editor")) outline.enterWrite(node.id);
      }}
    >
      {/* An empty section says how to start writing in it, and is a place to click. */}
      {writable && blank && <span className="empty-body">⏎ {t("help.enterWrite")}</span>}
      {!blank && <DrawnBody node={node} />}
    </div>
  );
}

function DrawnBody({ node }: { node: DocNode }) {
  const { shell, outline, writer } = useWriting();
  const session = useSession();
  const box = useRef<HTMLDivElement>(null);
  const preview = useRef<BodyPreview | null>(null);
  // One view while the pane stays; moving the focus hands it another body.
  const shown = useRef(node.id);
  shown.current = node.id;
  const title = useRef(displayTitle(node));
  title.current = displayTitle(node);

  useEffect(() => {
    const el = box.current;
    if (!el || !writer) return;
    const p = new BodyPreview(
      {
        ...writer.displayHost(),
        write: (pos) => outline.enterWrite(shown.current, pos),
        openNode: (target) => (session.index?.byId.has(target) ? outline.goto(target) : shell.notice(t("notice.vxDangling"))),
      },
      node.body,
      () => title.current,
    );
    el.appendChild(p.view.dom);
    preview.current = p;
    return () => {
      p.destroy();
      preview.current = null;
    };
    // The body reaches a living view through show() below.
  }, [writer, shell, outline, session]);

  const index = session.index;
  useEffect(() => {
    preview.current?.show(node.body);
  }, [node.body, index]);

  if (!writer) return <>{node.body}</>;
  return <div ref={box} className="drawn-body" />;
}
