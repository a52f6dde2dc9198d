import type { DocNode } from "../bridge/types";
import type { DocIndex } from "../doc/snapshot";
import { t } from "../i18n/active";
import { HintBar } from "./HintBar";
import { useLang, useSession, useShell, useView } from "./hooks";
import { PaneDivider } from "./PaneDivider";
import { TopBar } from "./TopBar";

export function displayTitle(node: DocNode): string {
  if (node.role === "inbox") return t("node.role.inbox");
  if (node.role === "grave") return t("node.role.grave");
  return node.title.trim() || t("tree.untitled");
}

/** The document screen's frame; the outline and the editor fill it in their own areas. */
export function DocumentScreen() {
  useLang();
  const view = useView();
  const session = useSession();
  const index = session.index;
  if (!index) return null;
  const focused = index.byId.get(session.focus);
  return (
    <>
      {!view.zen && <TopBar />}
      <div className={`doc-main${view.masked ? " masked" : ""}`}>
        <nav className="tree" aria-label={t("mode.structure")}>
          <TreeLevel index={index} ids={index.byId.get(index.snapshot.rootId)?.children ?? []} />
        </nav>
        <PaneDivider />
        <section className="pane prose" style={{ flexBasis: `${view.paneRatio}%` }} aria-label={t("preview.title")}>
          {focused && <h2>{displayTitle(focused)}</h2>}
          <div style={{ whiteSpace: "pre-wrap" }}>{focused?.body}</div>
        </section>
      </div>
      {!view.zen && <HintBar />}
    </>
  );
}

function TreeLevel({ index, ids }: { index: DocIndex; ids: readonly string[] }) {
  const shell = useShell();
  const { dropTarget } = useView();
  if (ids.length === 0) return null;
  return (
    <ol>
      {ids.map((id) => {
        const node = index.byId.get(id);
        if (!node) return null;
        return (
          <li key={id} data-node-id={id} className={dropTarget === id ? "drop-target" : undefined}>
            <button className={`${shell.session.focus === id ? "on" : ""}${node.aside ? " dim" : ""}`} onClick={() => shell.session.setFocus(id)}>
              {displayTitle(node)}
            </button>
            <TreeLevel index={index} ids={node.children} />
          </li>
        );
      })}
    </ol>
  );
}
