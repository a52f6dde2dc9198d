import "./writing.css";
import { useEffect, useLayoutEffect, useRef } from "react";
import { ROOT_ID } from "../doc/snapshot";
import { t } from "../i18n/active";
import { ancestorPath } from "../outline/labels";
import { useOutline } from "../outline/part";
import { useWriter } from "./part";
import { useLang, useSession } from "../frame/hooks";
import { useStore } from "../state/store";
import type { Writer } from "./writer";

/** The writing pane: the path above, the title field, the body editor. Always mounted, hidden outside write mode. */
export function WritingPane({ shown }: { shown: boolean }) {
  useLang();
  const writer = useWriter();
  const ref = useRef<HTMLElement>(null);
  // A pane that hides keeps the keyboard until the browser notices, and the
  // keys typed meanwhile would go to an editor nobody sees: let go at once.
  useLayoutEffect(() => {
    const focused = document.activeElement;
    if (!shown && focused instanceof HTMLElement && ref.current?.contains(focused)) focused.blur();
  }, [shown]);
  return (
    <section ref={ref} className={`writing${shown ? "" : " hidden"}`} aria-hidden={!shown}>
      {writer && <Heading writer={writer} />}
      {writer && <EditorHost writer={writer} shown={shown} />}
    </section>
  );
}

function Heading({ writer }: { writer: Writer }) {
  const pane = useStore(writer.pane);
  const session = useSession();
  const outline = useOutline();
  const id = pane.node;
  const node = id === null ? undefined : session.index?.byId.get(id);
  const tree = outline.tree();
  if (!node || id === null || id === ROOT_ID) return null;
  const path = tree ? ancestorPath(tree, id) : "";
  const readOnly = node.role !== undefined;
  return (
    <header className="writing-head">
      {path && <div className="crumbs">{path}</div>}
      <input
        key={pane.openRev}
        className="title-field prose"
        aria-label={t("prompt.renameTitle")}
        defaultValue={writer.editor.titleDraft() ?? ""}
        readOnly={readOnly}
        placeholder={t("tree.untitled")}
        spellCheck={false}
        onChange={(e) => writer.typeTitle(e.target.value, (e.nativeEvent as InputEvent).isComposing === true)}
        onCompositionEnd={(e) => writer.typeTitle(e.currentTarget.value)}
        onBlur={() => writer.commitTitle()}
        onKeyDown={(e) => {
          if (e.nativeEvent.isComposing) return;
          if (e.key === "Enter") {
            e.preventDefault();
            writer.commitTitle();
            writer.editor.focus();
          } else if (e.key === "Escape" && !e.shiftKey) {
            e.preventDefault();
            writer.leave();
          }
        }}
      />
    </header>
  );
}

function EditorHost({ writer, shown }: { writer: Writer; shown: boolean }) {
  const ref = useRef<HTMLDivElement>(null);
  const { openRev } = useStore(writer.pane);
  useEffect(() => {
    const host = ref.current;
    if (host) host.appendChild(writer.editor.view.dom);
    return () => writer.editor.view.dom.remove();
  }, [writer]);
  // A hidden editor cannot take the keyboard: it does once the pane shows.
  useLayoutEffect(() => {
    if (shown) writer.editor.focus();
  }, [writer, shown, openRev]);
  return <div className="writing-body" ref={ref} />;
}
