// The collect overlay: the clipboard's text as a link or a quote for the
// focused node, its source and note, kept with `material_collect`.
import { t, tError } from "../i18n/active";
import { Store } from "../state/store";
import { collectInput, guessKind, prefill, type CollectKind } from "./collect";
import type { SidePanel } from "./panel";

export interface CollectState {
  readonly anchor: string;
  readonly text: string;
  readonly kind: CollectKind;
  /** The writer flipped the kind: the guess no longer follows the text. */
  readonly flipped: boolean;
  readonly source: string;
  readonly note: string;
  readonly saving: boolean;
  readonly error: string | null;
  readonly flash: boolean;
}

/** The overlay shows its flash this long before it closes. */
export const FLASH_MS = 160;

export class Collector {
  readonly state = new Store<CollectState | null>(null);

  constructor(private readonly panel: SidePanel) {}

  async open(): Promise<void> {
    const { shell, session } = this.panel;
    if (this.panel.refusedBusy() || shell.view.get().overlay || !session.index) return;
    const anchor = session.focus;
    const text = prefill(await this.clipboard());
    if (shell.view.get().overlay) return;
    this.state.set({ anchor, text, kind: guessKind(text), flipped: false, source: "", note: "", saving: false, error: null, flash: false });
    shell.openOverlay({ kind: "collect" });
  }

  /** The shell's clipboard; in browser mode the page's own, when the browser allows reading it. */
  private async clipboard(): Promise<string> {
    try {
      return await this.panel.shell.invoke("clipboard_text", {});
    } catch {
      try {
        return (await navigator.clipboard?.readText()) ?? "";
      } catch {
        return "";
      }
    }
  }

  edit(patch: Partial<Pick<CollectState, "text" | "source" | "note">>): void {
    const s = this.state.get();
    if (!s || s.saving) return;
    const text = patch.text ?? s.text;
    this.state.set({ ...s, ...patch, kind: s.flipped ? s.kind : guessKind(text) });
  }

  flip(): void {
    const s = this.state.get();
    if (s && !s.saving) this.state.set({ ...s, kind: s.kind === "link" ? "quote" : "link", flipped: true });
  }

  cancel(): void {
    const s = this.state.get();
    if (s?.saving) return;
    this.state.set(null);
    if (this.panel.shell.view.get().overlay?.kind === "collect") this.panel.shell.closeOverlay();
  }

  async save(): Promise<void> {
    const s = this.state.get();
    const shell = this.panel.shell;
    if (!s || s.saving || s.text.trim() === "") return;
    if (shell.view.get().overlay?.stale) {
      this.state.set({ ...s, error: t("notice.overlayStale") });
      return;
    }
    this.state.set({ ...s, saving: true, error: null });
    try {
      const made = await shell.invoke("material_collect", { input: collectInput(s.anchor, s) });
      void this.panel.refresh();
      shell.notice(t("notice.collected", { kind: t(`mat.kind.${s.kind}`), title: made.title }));
      this.state.set({ ...s, saving: true, flash: true });
      setTimeout(() => {
        this.state.set(null);
        if (shell.view.get().overlay?.kind === "collect") shell.closeOverlay();
      }, FLASH_MS);
    } catch (err) {
      this.state.set({ ...s, saving: false, error: tError(err) });
    }
  }
}
