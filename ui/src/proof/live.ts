// Continuous checking of the open node while writing, and live correction.
// A check's answer is drawn only if nothing changed while it was away: no
// newer change, the editor still shown, its text the same.
import { t } from "../i18n/active";
import type { Shell } from "../frame/controller";
import type { Writer } from "../editor/writer";
import type { Checker } from "./check";
import { applyCorrections } from "./corrections";
import type { Flag } from "./flags";
import { setFlags, setLive, type UnderlineHost } from "./underlines";
import type { EditorView } from "@codemirror/view";

export const CHECK_DELAY_MS = 600;
export const LIVE_BATCH = "live";

export class LiveCheck {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private gen = 0;

  constructor(
    private readonly shell: Shell,
    private readonly writer: () => Writer | null,
    private readonly checker: Checker,
  ) {}

  /** What the editor's underline layer calls back. */
  host(): UnderlineHost {
    return {
      changed: () => this.schedule(),
      choose: (view: EditorView, flag: Flag, replacement: string) => void applyCorrections(view, [{ flag, replacement }], LIVE_BATCH),
    };
  }

  schedule(): void {
    this.gen += 1;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.run();
    }, CHECK_DELAY_MS);
  }

  /** Checks the open node now; answers the flags drawn, or null when nothing was drawn. */
  async run(): Promise<readonly Flag[] | null> {
    const editor = this.writer()?.editor;
    const node = editor?.nodeId() ?? null;
    if (!editor || node === null) return null;
    const gen = ++this.gen;
    const text = editor.text();
    const flags = await this.checker.check(text);
    const current = gen === this.gen && this.shell.view.get().writing && editor.nodeId() === node && editor.text() === text;
    if (flags === null || !current) return null;
    editor.view.dispatch({ effects: [setFlags.of(flags), setLive.of(this.shell.settings.liveFix)] });
    return flags;
  }

  /** `live-fix`: turn live correction on or off, stored, and say what it means now. */
  async toggle(): Promise<void> {
    const on = !this.shell.settings.liveFix;
    this.shell.settings.liveFix = on;
    this.shell.view.update({});
    const editor = this.writer()?.editor;
    if (editor && editor.nodeId() !== null) editor.view.dispatch({ effects: setLive.of(on) });
    if (!on) {
      this.shell.notice(t("proof.live.off"));
      return;
    }
    if (!editor || editor.nodeId() === null || !this.shell.view.get().writing) {
      this.shell.notice(t("proof.live.onIdle"));
      return;
    }
    const flags = await this.run();
    const n = (flags ?? []).filter((f) => f.suggestions.length > 0).length;
    this.shell.notice(n > 0 ? t("proof.live.on", { n }) : t("proof.live.onClean"), 6000);
  }
}
