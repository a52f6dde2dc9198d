import type { DocNode } from "../bridge/types";
import { ROOT_ID } from "../doc/snapshot";
import { useWorkbench } from "../palette/hooks";
import { t } from "../i18n/active";
import { useLang, useSession } from "../shell/hooks";
import { fileName } from "../shell/settings";
import { displayTitle } from "./labels";
import { linkParts } from "./links";
import { inGraveyard, treeOf } from "./tree";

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

/** A click enters write mode on the node; a click on a link to another node opens that node. */
export function ReadOnlyBody({ node }: { node: DocNode }) {
  const bench = useWorkbench();
  const session = useSession();
  // The graveyard is read-only: nothing there invites writing.
  const writable = session.index !== null && !inGraveyard(treeOf(session.index), node.id) && node.role !== "grave";
  return (
    <div className="readonly-body" onClick={() => bench.outline.enterWrite(node.id)}>
      {/* An empty section says how to start writing in it, and is a place to click. */}
      {writable && node.body.trim() === "" && <span className="empty-body">⏎ {t("help.enterWrite")}</span>}
      {linkParts(node.body).map((part, i) =>
        part.kind === "text" ? (
          <span key={i}>{part.text}</span>
        ) : (
          <a
            key={i}
            href={`vx://${part.id}`}
            onClick={(e) => {
              e.preventDefault();
              e.stopPropagation();
              bench.outline.goto(part.id);
            }}
          >
            {part.text}
          </a>
        ),
      )}
    </div>
  );
}
