import type { ReactNode } from "react";
import type { DocNode } from "../bridge/types";
import { ROOT_ID } from "../doc/snapshot";
import { t } from "../i18n/active";
import { useOutline } from "./part";
import { useLang, useSession } from "../frame/hooks";
import { fileName } from "../frame/settings";
import { Badges } from "./Badges";
import { focusedBody, teaser } from "./labels";
import { displayTitle } from "../doc/titles";
import { treeOf, type TreeIndex } from "./tree";

/** Three columns: the parent's level, the focused level, the children (or the body, drawn by `body`). */
export function ColumnsView({ body }: { body: (node: DocNode) => ReactNode }) {
  useLang();
  const session = useSession();
  const index = session.index;
  if (!index) return null;
  const tree = treeOf(index);
  const focus = tree.node(session.focus);
  if (!focus) return null;
  const parent = focus.parent !== undefined ? tree.node(focus.parent) : undefined;
  const grand = parent?.parent !== undefined ? tree.node(parent.parent) : undefined;
  return (
    <div className="columns">
      <section aria-label={t("columns.parent")}>
        <h3>{t("columns.parent")}</h3>
        {!parent || parent.id === ROOT_ID || !grand ? (
          <div className="card-node disabled">{fileName(session.path ?? "")}</div>
        ) : (
          grand.children.map((id) => <Card key={id} tree={tree} id={id} onPath={id === parent.id} mode="teaser" />)
        )}
      </section>
      <section aria-label={t("columns.focus")}>
        <h3>{t("columns.focus")}</h3>
        {(parent ? parent.children : [focus.id]).map((id) => (
          <Card key={id} tree={tree} id={id} focused={id === focus.id} mode={id === focus.id ? "body" : "teaser"} />
        ))}
      </section>
      <section aria-label={t("columns.children")}>
        <h3>{t("columns.children")}</h3>
        {focus.children.length > 0 ? (
          focus.children.map((id) => <Card key={id} tree={tree} id={id} mode="teaser" />)
        ) : (
          body(focus)
        )}
      </section>
    </div>
  );
}

function Card({ tree, id, focused, onPath, mode }: { tree: TreeIndex; id: string; focused?: boolean; onPath?: boolean; mode: "teaser" | "body" }) {
  const outline = useOutline();
  const node = tree.node(id) as DocNode | undefined;
  if (!node) return null;
  const text = mode === "body" ? focusedBody(node.body) : teaser(node.body);
  const classes = ["card-node", focused && "on", tree.isAside(id) && "aside"].filter(Boolean).join(" ");
  return (
    <div className={classes} data-node-id={id} onClick={() => outline.goto(id)} onDoubleClick={() => outline.enterWrite(id)}>
      <div className="title">
        {onPath && <span className="path-mark">◂</span>}
        <span>{displayTitle(node)}</span>
        <Badges node={node} marked={false} anchored={outline.anchored(id)} />
      </div>
      {text && <div className={mode === "body" ? "body" : "preview"}>{text}</div>}
    </div>
  );
}
