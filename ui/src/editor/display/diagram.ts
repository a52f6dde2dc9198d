// Diagram rendering: each (syntax, code) pair is drawn once and remembered.
// The renderers are large, so they load only when a diagram first appears.
import { matchMermaidLook, type DiagramLook } from "./d2look";
import { withStyleNonce } from "./nonce";
import { sanitizeSvg } from "./sanitize";

export type DiagramSyntax = "mermaid" | "d2";

export type DiagramResult =
  | { readonly ok: true; readonly svg: Element }
  | { readonly ok: false; readonly message: string };

interface Entry {
  readonly promise: Promise<DiagramResult>;
  result?: DiagramResult;
}

// Drafts typed inside a fence are drawn too; the oldest drawings are let go
// so a long session does not keep every draft.
const CACHE_LIMIT = 120;
const cache = new Map<string, Entry>();

/** Told of every finished drawing (its sanitized SVG text), so exports can show what the page drew. */
export type DrawingKeeper = (syntax: DiagramSyntax, code: string, svg: string) => void;
let keeper: DrawingKeeper | null = null;

export function keepDrawingsWith(k: DrawingKeeper | null): void {
  keeper = k;
}

function kept(syntax: DiagramSyntax, code: string, r: DiagramResult | undefined): DiagramResult | undefined {
  if (r?.ok && keeper) keeper(syntax, code, r.svg.outerHTML);
  return r;
}

export function isDiagramSyntax(info: string): info is DiagramSyntax {
  return info === "mermaid" || info === "d2";
}

/** The finished result, when this diagram was drawn before. */
export function settledDiagram(syntax: DiagramSyntax, code: string): DiagramResult | undefined {
  return kept(syntax, code, cache.get(`${syntax}\n${code}`)?.result);
}

export function renderDiagram(syntax: DiagramSyntax, code: string): Promise<DiagramResult> {
  const key = `${syntax}\n${code}`;
  const known = cache.get(key);
  if (known) {
    cache.delete(key); // re-inserted below: most recently used last
    cache.set(key, known);
    return known.promise;
  }
  const promise = draw(syntax, code).then(
    (svg): DiagramResult => ({ ok: true, svg }),
    (err: unknown): DiagramResult => ({ ok: false, message: firstLine(err) }),
  );
  const entry: Entry = { promise };
  void promise.then((r) => (entry.result = kept(syntax, code, r)));
  cache.set(key, entry);
  for (const oldest of cache.keys()) {
    if (cache.size <= CACHE_LIMIT) break;
    cache.delete(oldest);
  }
  return promise;
}

export function firstLine(err: unknown): string {
  const text = err instanceof Error ? err.message : String(err);
  return (text.trim().split("\n")[0] ?? "").trim();
}

async function draw(syntax: DiagramSyntax, code: string): Promise<Element> {
  switch (syntax) {
    case "mermaid":
      return sanitizeSvg(await drawMermaid(code));
    case "d2":
      return finishD2(sanitizeSvg(await drawD2(code)));
  }
}

/** The page's tokens, read when a renderer starts so diagrams match the paper. */
function token(name: string, fallback: string): string {
  const v = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  return v === "" ? fallback : v;
}

/** The colours both renderers draw in: lines in the dim ink, nodes on the second paper. */
function pageLook(): DiagramLook {
  return { line: token("--dim", "#6e6a60"), fill: token("--paper-2", "#f4f2ec"), ink: token("--ink", "#262420") };
}

export function proseFont(): string {
  return token("--f-body", '"Noto Serif CJK SC", "Source Han Serif SC", serif');
}

type Mermaid = (typeof import("mermaid"))["default"];
let mermaidReady: Promise<Mermaid> | null = null;
let mermaidSeq = 0;

function loadMermaid(): Promise<Mermaid> {
  mermaidReady ??= (async () => {
    const [{ default: mermaid }, { default: elk }] = await Promise.all([
      import("mermaid"),
      import("@mermaid-js/layout-elk"),
    ]);
    mermaid.registerLayoutLoaders(elk);
    const { line: dim, fill: node, ink } = pageLook();
    const paper = token("--paper", "#fbfaf7");
    const line = token("--line", "#e6e2d9");
    mermaid.initialize({
      startOnLoad: false,
      securityLevel: "strict",
      theme: "base",
      look: "handDrawn",
      layout: "elk",
      fontFamily: proseFont(),
      // Labels as SVG text: HTML labels sit in <foreignObject>, which the sanitizer drops.
      htmlLabels: false,
      suppressErrorRendering: true,
      themeVariables: {
        fontFamily: proseFont(),
        fontSize: "15px",
        background: paper,
        primaryColor: node,
        primaryTextColor: ink,
        primaryBorderColor: dim,
        secondaryColor: "#eef1f5",
        tertiaryColor: paper,
        lineColor: dim,
        textColor: ink,
        edgeLabelBackground: paper,
        clusterBkg: paper,
        clusterBorder: line,
        noteBkgColor: "#f6efdc",
        noteBorderColor: line,
        noteTextColor: ink,
      },
    });
    return mermaid;
  })();
  return mermaidReady;
}

async function drawMermaid(code: string): Promise<string> {
  const mermaid = await loadMermaid();
  const id = `plumeo-mermaid-${++mermaidSeq}`;
  try {
    return (await withStyleNonce(() => mermaid.render(id, code))).svg;
  } finally {
    // A failed render can leave its scratch container in the page.
    document.getElementById(`d${id}`)?.remove();
  }
}

interface D2Like {
  compile(code: string, options: object): Promise<{ diagram: unknown; renderOptions: object }>;
  render(diagram: never, options: object): Promise<string>;
}
let d2Ready: Promise<D2Like> | null = null;
// One D2 instance answers one request at a time: its worker has a single reply slot.
let d2Queue: Promise<unknown> = Promise.resolve();

// Loading d2's renderer parses a large module on the page's thread (most of a
// second, once): it waits for a pause in the typing, so no key waits on it.
const QUIET_MS = 1000;
let lastKey = 0;
if (typeof window !== "undefined") {
  window.addEventListener("keydown", () => (lastKey = performance.now()), { capture: true, passive: true });
}

function typingPause(): Promise<void> {
  return new Promise((resolve) => {
    const check = () => {
      const wait = lastKey + QUIET_MS - performance.now();
      if (wait <= 0) resolve();
      else setTimeout(check, wait);
    };
    check();
  });
}

async function drawD2(code: string): Promise<string> {
  d2Ready ??= typingPause()
    .then(() => import("@terrastruct/d2"))
    .then(({ D2 }) => inHostedWorker(() => new D2() as unknown as D2Like));
  const d2 = await d2Ready;
  const job = d2Queue.then(async () => {
    const compiled = await d2.compile(code, { sketch: true, themeID: 100, layout: "elk", pad: 12 });
    return d2.render(compiled.diagram as never, { ...compiled.renderOptions, noXMLTag: true });
  });
  d2Queue = job.catch(() => undefined);
  return job;
}

// The renderer makes its worker from a blob:, which would run under the page's
// policy; the host worker (public/d2-worker.js) carries one that lets it
// compile its layout engine, and loads the renderer's code in its place.
function inHostedWorker<T>(make: () => T): T {
  const Real = window.Worker as typeof Worker | undefined;
  if (Real === undefined) return make();
  const host = new URL("./d2-worker.js", document.baseURI).href;
  class Hosted extends Real {
    constructor(code: string | URL) {
      super(host, { type: "module" });
      this.postMessage(String(code));
    }
  }
  // The renderer's constructor creates its worker synchronously, so the swap lasts only for it.
  window.Worker = Hosted;
  try {
    return make();
  } finally {
    window.Worker = Real;
  }
}

// d2 sets its labels at 16 px and gives its drawing no size of its own, so it
// would stretch to the column; drawn at its own size times this, its labels
// match mermaid's 15 px and both kinds of diagram share one scale.
const D2_SCALE = 15 / 16;

/** Drops d2's opaque background, sets its text in the prose font, its lines in mermaid's look and its size to the shared scale. */
function finishD2(svg: Element): Element {
  const inner = svg.querySelector("svg.d2-svg") ?? svg;
  const first = inner.firstElementChild;
  if (first?.localName === "rect") first.remove();
  const box = (svg.getAttribute("viewBox") ?? inner.getAttribute("viewBox") ?? "").split(/[\s,]+/).map(Number);
  if (box.length === 4 && box.every((v) => Number.isFinite(v)) && (box[2] ?? 0) > 0) {
    svg.setAttribute("width", String(Math.round((box[2] ?? 0) * D2_SCALE)));
    svg.setAttribute("height", String(Math.round((box[3] ?? 0) * D2_SCALE)));
  }
  matchMermaidLook(svg, pageLook(), D2_SCALE);
  const font = proseFont();
  for (const t of Array.from(svg.querySelectorAll("text"))) {
    (t as SVGElement).style.setProperty("font-family", font);
  }
  return svg;
}
