import "./graph.css";
import { useEffect, useMemo, useRef, useState } from "react";
import { activeLang, t } from "../i18n/active";
import { displayTitle } from "../doc/titles";
import { useLang, useSession, useShell } from "../frame/hooks";
import { useOutline } from "../outline/part";
import { fileName } from "../frame/settings";
import { DRAWING_PAD, GraphDrawing } from "./GraphDrawing";
import { canvasMeasure, type Measure } from "./measure";
import { graphNodes, SceneCache, withoutGraveyard } from "./scene";
import type { EdgeKind } from "./edges";
import { ARROWS, neighbour } from "./keyboard";
import { closeGraph } from "./toggle";

const ROUTE_ROOM = 24;
const LEGEND = ["sup", "but", "ref", "embed", "spine"] as const;

const edgeText = (kind: EdgeKind) => (kind === "spine" ? null : t(`graph.edge.${kind}`));

function pageMeasure(): Measure {
  const family = getComputedStyle(document.documentElement).getPropertyValue("--f-ritual").trim() || "serif";
  return canvasMeasure(family);
}

/** The argument graph in the right-hand pane: drawing, legend and its close button. */
export function GraphPane() {
  const lang = useLang();
  const shell = useShell();
  const outline = useOutline();
  const session = useSession();
  const scroller = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  /** The drawing has the keyboard: the box it moves to is announced. */
  const [keyboard, setKeyboard] = useState(false);
  const cache = useMemo(() => new SceneCache(), []);
  const measure = useMemo(pageMeasure, []);

  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    // The drawing keeps a margin of its own on both sides, and lines that run
    // around the outermost boxes need room beyond them.
    const seen = () => setWidth(el.clientWidth - 2 * (DRAWING_PAD + ROUTE_ROOM));
    seen();
    const watch = new ResizeObserver(seen);
    watch.observe(el);
    return () => watch.disconnect();
  }, []);

  const index = session.index;
  const nodes = useMemo(
    () => (index ? graphNodes(withoutGraveyard(index.snapshot.nodes), displayTitle, fileName(session.path ?? "")) : []),
    // The language names the role nodes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [index, session.path, lang],
  );
  const scene = index && width !== 0 ? cache.get(nodes, index.snapshot.edges, width, measure, edgeText, activeLang()) : null;
  const focused = scene?.layout.byId.get(session.focus);

  // Arrows go to the nearest box on that side, Enter writes in the focused one;
  // the page's own keys see the press only when the drawing did not use it.
  const onKeyDown = (e: React.KeyboardEvent) => {
    if (!scene || e.ctrlKey || e.altKey || e.metaKey || e.shiftKey) return;
    const step = ARROWS[e.key];
    if (step) {
      const to = neighbour(scene.layout.nodes, session.focus, step);
      if (to !== null) outline.goto(to);
    } else if (e.key === "Enter" && focused) {
      outline.enterWrite(focused.id);
    } else return;
    e.preventDefault();
  };

  return (
    <div className="graph">
      <header className="graph-head">
        <h2>{t("graph.title")}</h2>
        <button className="graph-close" aria-label={t("graph.close")} title={t("graph.close")} onMouseDown={(e) => e.preventDefault()} onClick={() => closeGraph(shell)}>
          ×
        </button>
      </header>
      <div
        className="graph-scroll"
        ref={scroller}
        tabIndex={0}
        role="application"
        aria-label={t("graph.title")}
        onKeyDown={onKeyDown}
        onFocus={() => setKeyboard(true)}
        onBlur={() => setKeyboard(false)}
      >
        {scene && <GraphDrawing scene={scene} focus={session.focus} fit={width + 2 * (DRAWING_PAD + ROUTE_ROOM)} scroller={scroller} open={(id) => outline.enterWrite(id)} />}
      </div>
      <p className="sr-only" aria-live="polite">
        {keyboard && focused ? t("graph.focused", { title: focused.title }) : ""}
      </p>
      <footer className="graph-legend">
        {LEGEND.map((k) => (
          <span key={k} className={`legend-${k}`}>
            {t(`graph.legend.${k}`)}
          </span>
        ))}
      </footer>
    </div>
  );
}
