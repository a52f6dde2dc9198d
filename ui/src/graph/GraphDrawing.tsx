import { memo, useEffect, useMemo, useState, type RefObject } from "react";
import { t } from "../i18n/active";
import type { TextKey } from "../i18n/zh";
import { arrowHead, DOT_RADIUS, EDGE_STYLES, roundedPath, seedOf, sketchBox } from "./draw";
import { LABEL_FONT } from "./labels";
import { LINE_HEIGHT, TEXT_INSET_Y, type LaidNode } from "./layout";
import type { Scene } from "./scene";

/** Room around the drawing for routes in the router's margin, badges and labels. */
export const DRAWING_PAD = 16;
const PAD = DRAWING_PAD;
const SCROLL_MARGIN = 24;
const GUIDE_OFFSET = 9;
const BADGE_RISE = 5;

const EPI: Readonly<Record<string, TextKey>> = { reliable: "epi.reliable", disputed: "epi.disputed", hypothesis: "epi.hypothesis" };
const STATUS: Readonly<Record<string, [TextKey, TextKey]>> = {
  done: ["tree.status.done", "tree.status.done.tip"],
  fix: ["tree.status.fix", "tree.status.fix.tip"],
  empty: ["tree.status.empty", "tree.status.empty.tip"],
};

function bounds(scene: Scene) {
  let x0 = 0, y0 = -16, x1 = scene.layout.width, y1 = scene.layout.height;
  for (const e of scene.edges)
    for (const p of e.points) {
      x0 = Math.min(x0, p.x); y0 = Math.min(y0, p.y); x1 = Math.max(x1, p.x); y1 = Math.max(y1, p.y);
    }
  for (const l of scene.labels) {
    x0 = Math.min(x0, l.x - l.w / 2); x1 = Math.max(x1, l.x + l.w / 2);
    y0 = Math.min(y0, l.y - 10); y1 = Math.max(y1, l.y + 10);
  }
  return { x0: x0 - PAD, y0: y0 - PAD, w: x1 - x0 + 2 * PAD, h: y1 - y0 + 2 * PAD };
}

const Box = memo(function Box({ n, focused, open, hover }: { n: LaidNode; focused: boolean; open: (id: string) => void; hover: (id: string | null) => void }) {
  const sketch = useMemo(() => sketchBox(n.x, n.y, n.w, n.h, seedOf(n.id)), [n.x, n.y, n.w, n.h, n.id]);
  const classes = ["gbox", n.but && "but", n.aside && "aside", focused && "focused"].filter(Boolean).join(" ");
  const status = n.status ? STATUS[n.status] : undefined;
  return (
    <g className={classes} data-node-id={n.id} onClick={() => open(n.id)} onMouseEnter={() => hover(n.id)} onMouseLeave={() => hover(null)}>
      <title>{n.title}</title>
      {focused && <rect className="focus-ring" x={n.x - 4} y={n.y - 4} width={n.w + 8} height={n.h + 8} rx={6} />}
      {sketch.map((p, i) => (
        <path key={i} d={p.d} className={p.fill ? "box-fill" : "box-line"} />
      ))}
      {n.lines.map((line, i) => (
        <text key={i} className="box-text" x={n.x + n.w / 2} y={n.y + TEXT_INSET_Y + LINE_HEIGHT * 0.72 + i * LINE_HEIGHT}>
          {line}
        </text>
      ))}
      {n.epi && (
        <text className="box-epi" x={n.x + n.w} y={n.y - BADGE_RISE}>
          {EPI[n.epi] ? t(EPI[n.epi] as TextKey) : n.epi}
        </text>
      )}
      {status && (
        <text className={`box-status status-${n.status}`} x={n.x} y={n.y - BADGE_RISE}>
          <title>{t(status[1])}</title>
          {t(status[0])}
        </text>
      )}
    </g>
  );
});

/** Keeps the focused box in sight, with a margin around it. */
function useScrollTo(box: LaidNode | undefined, origin: { x0: number; y0: number }, scale: number, scroller: RefObject<HTMLDivElement | null>) {
  useEffect(() => {
    const el = scroller.current;
    if (!box || !el) return;
    const left = (box.x - origin.x0) * scale - SCROLL_MARGIN, right = (box.x + box.w - origin.x0) * scale + SCROLL_MARGIN;
    const top = (box.y - origin.y0) * scale - SCROLL_MARGIN, bottom = (box.y + box.h - origin.y0) * scale + SCROLL_MARGIN;
    if (left < el.scrollLeft) el.scrollLeft = left;
    else if (right > el.scrollLeft + el.clientWidth) el.scrollLeft = Math.min(left, right - el.clientWidth);
    if (top < el.scrollTop) el.scrollTop = top;
    else if (bottom > el.scrollTop + el.clientHeight) el.scrollTop = Math.min(top, bottom - el.clientHeight);
  }, [box, origin.x0, origin.y0, scale, scroller]);
}

// A drawing wider than its pane is shrunk to fit, down to the scale where a
// title is still read without effort; past it the pane scrolls instead.
const MIN_SCALE = 0.7;

export function GraphDrawing(p: { scene: Scene; focus: string; fit: number; scroller: RefObject<HTMLDivElement | null>; open: (id: string) => void }) {
  const { scene, focus } = p;
  const [hovered, setHovered] = useState<string | null>(null);
  const b = useMemo(() => bounds(scene), [scene]);
  const scale = p.fit > 0 && b.w > p.fit ? Math.max(MIN_SCALE, p.fit / b.w) : 1;
  useScrollTo(scene.layout.byId.get(focus), b, scale, p.scroller);
  const touches = (i: number) => {
    const e = scene.edges[i];
    return hovered !== null && e !== undefined && (e.from === hovered || e.to === hovered);
  };
  return (
    <svg className={`graph-svg${hovered ? " hovering" : ""}`} width={b.w * scale} height={b.h * scale} viewBox={`${b.x0} ${b.y0} ${b.w} ${b.h}`}>
      {scene.layout.bands.map((band, i) =>
        band.stagger > 0 ? (
          <g key={i} className="guide">
            <line x1={b.x0} x2={b.x0 + b.w} y1={band.top - GUIDE_OFFSET} y2={band.top - GUIDE_OFFSET} />
            <line x1={b.x0} x2={b.x0 + b.w} y1={band.top + band.height + GUIDE_OFFSET} y2={band.top + band.height + GUIDE_OFFSET} />
          </g>
        ) : null,
      )}
      <g className="edges">
        {scene.edges.map((e, i) => {
          const s = EDGE_STYLES[e.kind];
          const first = e.points[0];
          return (
            <g key={i} className={`gedge edge-${e.kind}${touches(i) ? " hot" : ""}`} data-from={e.from} data-to={e.to} stroke={s.colour} strokeWidth={s.width}>
              <path d={roundedPath(e.points, s.radius)} strokeDasharray={s.dash} fill="none" />
              <path d={arrowHead(e.points, e.kind)} fill="none" />
              {s.overlay && first && <circle cx={first.x} cy={first.y} r={DOT_RADIUS} fill={s.colour} stroke="none" />}
            </g>
          );
        })}
      </g>
      <g className="boxes">
        {scene.layout.nodes.map((n) => (
          <Box key={n.id} n={n} focused={n.id === focus} open={p.open} hover={setHovered} />
        ))}
      </g>
      <g className="labels">
        {scene.labels.map((l) => {
          const kind = scene.edges[l.edge]?.kind ?? "ref";
          return (
            <text key={l.edge} className={`glabel label-${kind}${touches(l.edge) ? " hot" : ""}`} x={l.x} y={l.y} fontSize={LABEL_FONT} fill={EDGE_STYLES[kind].colour}>
              {l.text}
            </text>
          );
        })}
      </g>
    </svg>
  );
}
