// A diagram in the text. Equal (syntax, code) means an equal widget, so an
// edit elsewhere keeps the drawn diagram; the cache keeps it across rebuilds.
import { EditorView, WidgetType } from "@codemirror/view";
import { renderDiagram, settledDiagram } from "./diagram";
import type { DiagramResult, DiagramSyntax } from "./diagram";
import { blockedNotice, fillWebImages, NO_WEB_PICTURES } from "./remote";
import type { WebPictures } from "./remote";
import { stampStyles } from "./nonce";
import { copyWithOwnIds } from "./svgIds";

// While the writer types inside a fence each keystroke makes a new widget;
// waiting a moment before drawing skips the drafts in between.
const DRAW_DELAY_MS = 350;

export class DiagramWidget extends WidgetType {
  constructor(
    readonly syntax: DiagramSyntax,
    readonly code: string,
    /** where a click puts the cursor, relative to the widget's position; null: clicks do nothing */
    readonly clickOffset: number | null,
    pictures: WebPictures | undefined,
  ) {
    super();
    this.pictures = pictures ?? NO_WEB_PICTURES;
    this.allowed = this.pictures.allowed();
  }
  private readonly pictures: WebPictures;
  /** Taken when the widget is made, so allowing web pictures redraws the icons. */
  private readonly allowed: boolean;

  override eq(other: DiagramWidget): boolean {
    return (
      other.syntax === this.syntax && other.code === this.code && other.clickOffset === this.clickOffset && other.allowed === this.allowed
    );
  }

  toDOM(view: EditorView): HTMLElement {
    const box = view.dom.ownerDocument.createElement("div");
    box.className = `cm-diagram cm-diagram-${this.syntax}`;
    const done = settledDiagram(this.syntax, this.code);
    const draw = (r: DiagramResult) => show(box, r, this.pictures);
    if (done) draw(done);
    else {
      box.classList.add("cm-diagram-pending");
      const timer = setTimeout(() => {
        void renderDiagram(this.syntax, this.code).then((r) => {
          // A drawing above the line being typed pushes it down: keep that line in view.
          const keep = view.hasFocus && cursorShown(view);
          draw(r);
          view.requestMeasure();
          if (keep) view.dispatch({ effects: EditorView.scrollIntoView(view.state.selection.main.head, { y: "nearest" }) });
        });
      }, DRAW_DELAY_MS);
      pendingTimers.set(box, timer);
    }
    const offset = this.clickOffset;
    if (offset !== null) {
      box.addEventListener("mousedown", (e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        view.dispatch({ selection: { anchor: view.posAtDOM(box) + offset } });
        view.focus();
      });
    }
    return box;
  }

  override destroy(dom: HTMLElement): void {
    clearTimeout(pendingTimers.get(dom));
    pendingTimers.delete(dom);
  }

  override get estimatedHeight(): number {
    const done = settledDiagram(this.syntax, this.code);
    const h = done?.ok ? Number(done.svg.getAttribute("height")) : NaN;
    return Number.isFinite(h) && h > 0 ? Math.min(h, 640) + 24 : 220;
  }

  override ignoreEvent(): boolean {
    return true;
  }
}

function cursorShown(view: EditorView): boolean {
  const at = view.coordsAtPos(view.state.selection.main.head);
  const frame = view.scrollDOM.getBoundingClientRect();
  return at !== null && at.bottom > frame.top && at.top < frame.bottom;
}

const pendingTimers = new WeakMap<HTMLElement, ReturnType<typeof setTimeout>>();

function show(box: HTMLElement, r: DiagramResult, pictures: WebPictures): void {
  box.classList.remove("cm-diagram-pending");
  box.replaceChildren();
  if (r.ok) {
    const svg = copyWithOwnIds(r.svg);
    stampStyles(svg);
    box.append(svg);
    if (fillWebImages(svg, pictures) && !pictures.allowed()) box.append(blockedNotice(box.ownerDocument, pictures, null));
    return;
  }
  box.classList.add("cm-diagram-error");
  const message = box.ownerDocument.createElement("div");
  message.className = "cm-diagram-message";
  message.textContent = r.message;
  box.append(message);
}
