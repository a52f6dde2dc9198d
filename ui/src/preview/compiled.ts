// The compiled preview's data: the article and its source map, fetched when
// the pane opens, after each body write that landed and whenever another
// snapshot arrives while it is shown. An answer for an older request or an
// earlier document is dropped.
import type { MapRange } from "../bridge/types";
import { tError } from "../i18n/active";
import type { Writer } from "../editor/writer";
import type { Shell } from "../frame/controller";
import type { Outline } from "../outline/outline";
import { Store } from "../state/store";

export interface CompiledView {
  readonly text: string;
  readonly ranges: readonly MapRange[];
}

/** The node whose range holds `pos` (start ≤ pos < end). */
export function nodeAt(ranges: readonly MapRange[], pos: number): string | null {
  return ranges.find((r) => r.start <= pos && pos < r.end)?.node ?? null;
}

export class CompiledPreview {
  readonly compiled = new Store<CompiledView | null>(null);
  private gen = 0;
  private seen: unknown = null;

  constructor(
    private readonly shell: Shell,
    private readonly outline: Outline,
    private readonly writer: Writer | null,
  ) {
    shell.session.subscribe(() => {
      const snap = shell.session.index?.snapshot ?? null;
      if (snap === this.seen) return;
      this.seen = snap;
      if (this.shown) void this.refresh();
    });
    shell.bodyLandings.add(() => {
      if (this.shown) void this.refresh();
    });
    shell.view.subscribe(() => {
      if (!this.shown && this.compiled.get() !== null) {
        this.gen += 1;
        this.compiled.set(null);
      }
    });
  }

  get shown(): boolean {
    return this.shell.view.get().paneSlot === "preview";
  }

  /** `compile`: the pane shows the article, or goes back; not while the side panel holds it. */
  toggle(): void {
    const shell = this.shell;
    const slot = shell.view.get().paneSlot;
    if (slot === "panel") return;
    if (slot === "preview") {
      shell.view.update({ paneSlot: "none" });
      return;
    }
    shell.view.update({ paneSlot: "preview", panelFocus: false, structView: "outline" });
    void this.refresh();
  }

  async refresh(): Promise<void> {
    const shell = this.shell;
    const gen = ++this.gen;
    const docGen = shell.session.docGen;
    try {
      const c = await shell.invoke("doc_compile", {});
      if (gen === this.gen && docGen === shell.session.docGen && this.shown) this.compiled.set({ text: c.text, ranges: c.ranges });
    } catch (err) {
      if (gen === this.gen && docGen === shell.session.docGen) shell.notice(tError(err), 8000);
    }
  }

  /** A click in the article: its node, written in write mode, focused in structure mode. */
  jump(pos: number): void {
    const c = this.compiled.get();
    const id = c ? nodeAt(c.ranges, pos) : null;
    if (id === null) return;
    this.open(id);
  }

  open(id: string): void {
    if (!this.shell.session.index?.byId.has(id)) return;
    if (this.shell.view.get().writing) {
      if (this.writer?.editor.nodeId() !== id) this.outline.enterWrite(id);
    } else {
      this.outline.goto(id);
    }
  }
}
