// A pipe table drawn as a table. Clicking a cell puts the cursor at that
// cell's text in the source, which shows the source again.
import { WidgetType } from "@codemirror/view";
import type { EditorView } from "@codemirror/view";
import { renderInline } from "./inline-render";
import type { Align, Cell, Table } from "./table";

export class TableWidget extends WidgetType {
  constructor(
    readonly source: string,
    readonly table: Table,
  ) {
    super();
  }

  override eq(other: TableWidget): boolean {
    return other.source === this.source;
  }

  toDOM(view: EditorView): HTMLElement {
    const doc = view.dom.ownerDocument;
    const box = doc.createElement("div");
    box.className = "cm-md-table";
    const table = doc.createElement("table");
    const width = Math.max(this.table.header.length, ...this.table.rows.map((r) => r.length));
    const head = doc.createElement("thead");
    head.append(this.row(doc, "th", this.table.header, width));
    const body = doc.createElement("tbody");
    for (const r of this.table.rows) body.append(this.row(doc, "td", r, width));
    table.append(head, body);
    box.append(table);
    box.addEventListener("mousedown", (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      const cell = (e.target as Element).closest("[data-offset]");
      const offset = Number(cell?.getAttribute("data-offset") ?? 0);
      view.dispatch({ selection: { anchor: view.posAtDOM(box) + offset } });
      view.focus();
    });
    return box;
  }

  private row(doc: Document, tag: "th" | "td", cells: readonly Cell[], width: number): HTMLElement {
    const tr = doc.createElement("tr");
    for (let i = 0; i < width; i++) {
      const el = doc.createElement(tag);
      const cell = cells[i];
      const align: Align = this.table.align[i] ?? null;
      if (align) el.style.textAlign = align;
      if (cell) {
        el.setAttribute("data-offset", String(cell.offset));
        renderInline(cell.text, el);
      }
      tr.append(el);
    }
    return tr;
  }

  override get estimatedHeight(): number {
    return 36 * (this.table.rows.length + 1) + 16;
  }

  override ignoreEvent(): boolean {
    return true;
  }
}
