import { memo, useEffect, useRef, useState } from "react";
import type { DocNode } from "../bridge/types";
import { ROOT_ID } from "../doc/snapshot";
import { t } from "../i18n/active";
import { useOutline, useOutlineState } from "./part";
import { useLang, useSession, useView } from "../frame/hooks";
import { Badges } from "./Badges";
import { preview } from "./labels";
import { displayTitle } from "../doc/titles";
import { visibleRange } from "./nav";
import { treeOf } from "./tree";
import { RowCount } from "../counts/RowCount";
import { tallied, tallyOf } from "../counts/live";
import { useTargets } from "../counts/part";
import { useStore } from "../state/store";

/** Every row has the same height, so only the rows in view are drawn, whatever the document's size. */
export const ROW_PX = 44;
const OVERSCAN = 8;

export function OutlineView() {
  useLang();
  const session = useSession();
  const outline = useOutline();
  const { zoom, marks } = useOutlineState();
  const { dropTarget } = useView();
  const targets = useStore(useTargets().state).answer;
  useStore(tallied);
  const scroller = useRef<HTMLDivElement>(null);
  const [viewport, setViewport] = useState({ top: 0, height: 800 });
  const index = session.index;
  const tree = index ? treeOf(index) : null;
  const range = tree ? visibleRange(tree, zoom) : { start: 0, end: 0 };
  const focusRow = tree ? tree.pos(session.focus) - range.start : -1;

  // Keep the focused row in view by moving the scroll position only when it left the view.
  useEffect(() => {
    const el = scroller.current;
    if (!el || focusRow < 0) return;
    const top = focusRow * ROW_PX;
    if (top < el.scrollTop) el.scrollTop = top;
    else if (top + ROW_PX > el.scrollTop + el.clientHeight) el.scrollTop = top + ROW_PX - el.clientHeight;
  }, [focusRow]);

  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const measure = () => setViewport({ top: el.scrollTop, height: el.clientHeight || 800 });
    measure();
    el.addEventListener("scroll", measure, { passive: true });
    const ro = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    ro?.observe(el);
    return () => {
      el.removeEventListener("scroll", measure);
      ro?.disconnect();
    };
  }, []);

  if (!tree) return null;
  const count = range.end - range.start;
  const first = Math.max(0, Math.floor(viewport.top / ROW_PX) - OVERSCAN);
  const last = Math.min(count, Math.ceil((viewport.top + viewport.height) / ROW_PX) + OVERSCAN);
  const baseDepth = tree.depth(zoom !== null && tree.has(zoom) ? zoom : ROOT_ID);
  const topMark = marks.at(-1);
  const tally = tallyOf(outline.shell);
  const rows = [];
  for (let i = first; i < last; i++) {
    const id = tree.order[range.start + i] as string;
    const node = tree.node(id) as DocNode;
    rows.push(
      <OutlineRow
        key={id}
        node={node}
        top={i * ROW_PX}
        indent={(tree.depth(id) - baseDepth) * 1.4 + 0.8}
        focused={id === session.focus}
        aside={tree.isAside(id)}
        marked={id === topMark}
        dropTarget={id === dropTarget}
        anchoredCount={outline.anchored(id).count}
        anchoredLive={outline.anchored(id).live}
        words={tally ? (tally.subtree.get(id) ?? 0) : undefined}
        target={targets?.sections[id]}
      />,
    );
  }
  return (
    <div className="outline" ref={scroller} role="tree" aria-label={t("mode.structure")}>
      <div className="outline-body" style={{ height: count * ROW_PX }}>{rows}</div>
    </div>
  );
}

interface RowProps {
  node: DocNode;
  top: number;
  indent: number;
  focused: boolean;
  aside: boolean;
  marked: boolean;
  dropTarget: boolean;
  anchoredCount: number;
  anchoredLive: boolean;
  words: number | undefined;
  target: number | undefined;
}

const OutlineRow = memo(function OutlineRow(p: RowProps) {
  // A memoised row still redraws its texts when the language changes.
  useLang();
  const outline = useOutline();
  const root = p.node.id === ROOT_ID;
  const classes = ["row", p.focused && "on", p.aside && "aside", root && "root", p.dropTarget && "drop-target"].filter(Boolean).join(" ");
  const line = preview(p.node.body);
  return (
    <div
      className={classes}
      role="treeitem"
      aria-selected={p.focused}
      data-node-id={p.node.id}
      style={{ top: p.top, height: ROW_PX, paddingLeft: `${p.indent}em` }}
      onClick={() => outline.goto(p.node.id)}
      onDoubleClick={() => outline.enterWrite(p.node.id)}
    >
      <div className="title">
        <span>{displayTitle(p.node)}</span>
        <Badges node={p.node} marked={p.marked} anchored={{ count: p.anchoredCount, live: p.anchoredLive }} />
        {p.words !== undefined && <RowCount words={p.words} target={p.target} />}
      </div>
      {line && <div className="preview">{line}</div>}
    </div>
  );
});
