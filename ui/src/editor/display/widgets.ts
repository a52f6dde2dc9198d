// Small widgets of the display layer and rich rendering: the list bullet,
// the drawn rule, pictures and embed cards.
import { WidgetType } from "@codemirror/view";
import type { EditorView } from "@codemirror/view";
import { blockedNotice } from "./remote";
import type { WebPictures } from "./remote";

export class BulletWidget extends WidgetType {
  override eq(): boolean {
    return true;
  }
  toDOM(view: EditorView): HTMLElement {
    const s = view.dom.ownerDocument.createElement("span");
    s.className = "cm-md-bullet";
    s.textContent = "•";
    return s;
  }
}

export class RuleWidget extends WidgetType {
  override eq(): boolean {
    return true;
  }
  toDOM(view: EditorView): HTMLElement {
    const s = view.dom.ownerDocument.createElement("span");
    s.className = "cm-md-hr";
    return s;
  }
}

/**
 * A picture below its line; a broken address shows the alternative text
 * instead. A web picture (`web` given) is fetched through it, and only once
 * the document allows web pictures; until then a placeholder stands in.
 */
export class ImageWidget extends WidgetType {
  constructor(
    readonly src: string,
    readonly alt: string,
    readonly web: WebPictures | null = null,
  ) {
    super();
    this.allowed = web?.allowed() ?? false;
  }
  /** Taken when the widget is made, so allowing redraws every web picture. */
  private readonly allowed: boolean;

  override eq(other: ImageWidget): boolean {
    return other.src === this.src && other.alt === this.alt && (other.web === null) === (this.web === null) && other.allowed === this.allowed;
  }
  toDOM(view: EditorView): HTMLElement {
    const doc = view.dom.ownerDocument;
    const box = doc.createElement("div");
    box.className = "cm-md-image";
    if (this.web && !this.allowed) {
      box.append(blockedNotice(doc, this.web, this.src));
      return box;
    }
    const img = doc.createElement("img");
    img.alt = this.alt;
    img.loading = "lazy";
    img.onload = () => view.requestMeasure();
    const broken = () => {
      box.classList.add("cm-md-image-broken");
      box.textContent = this.alt || this.src;
      view.requestMeasure();
    };
    img.onerror = broken;
    if (this.web) void this.web.load(this.src).then((data) => (img.src = data), broken);
    else img.src = this.src;
    box.append(img);
    return box;
  }
  override get estimatedHeight(): number {
    return this.web && !this.allowed ? 32 : 240;
  }
}

export interface CardContent {
  readonly id: string;
  /** null when the target is not in the document */
  readonly title: string | null;
  readonly body: string;
}

/** The embedded node's title and text, below the line holding the embed. */
export class EmbedCardWidget extends WidgetType {
  constructor(
    readonly card: CardContent,
    /** where a click puts the cursor: this many characters before the line's end */
    readonly back: number,
  ) {
    super();
  }
  override eq(o: EmbedCardWidget): boolean {
    const a = this.card;
    const b = o.card;
    return a.id === b.id && a.title === b.title && a.body === b.body && o.back === this.back;
  }
  toDOM(view: EditorView): HTMLElement {
    const doc = view.dom.ownerDocument;
    // Outer box keeps the spacing as padding: block widgets are measured without margins.
    const box = doc.createElement("div");
    box.className = this.card.title === null ? "cm-vx-card cm-vx-card-dangling" : "cm-vx-card";
    const inner = doc.createElement("div");
    inner.className = "cm-vx-card-inner";
    const title = doc.createElement("div");
    title.className = "cm-vx-card-title";
    title.textContent = this.card.title ?? this.card.id;
    inner.append(title);
    if (this.card.body !== "") {
      const body = doc.createElement("div");
      body.className = "cm-vx-card-body";
      body.textContent = this.card.body;
      inner.append(body);
    }
    box.append(inner);
    box.addEventListener("mousedown", (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      const lineEnd = view.posAtDOM(box);
      view.dispatch({ selection: { anchor: Math.max(0, lineEnd - this.back) } });
      view.focus();
    });
    return box;
  }
  override ignoreEvent(): boolean {
    return true;
  }
}
