import { t } from "../i18n/active";
import { saveMark } from "../doc/saveState";
import type { SaveState } from "../doc/saveState";
import type { TextKey } from "../i18n/zh";
import { useLang, useSession, useShell, useView } from "../frame/hooks";
import { OutlineChips } from "../outline/OutlineChips";
import { Seal } from "../frame/Seal";
import { CountsChip } from "../counts/CountsChip";
import { fileName } from "../frame/settings";
import { useCommands } from "../commands/part";
import { usePanel } from "../panel/part";
import { useStore } from "../state/store";
import { modeTag } from "../state/mode";

const saveText: Record<SaveState, TextKey> = {
  none: "save.none", saved: "save.saved", dirty: "save.dirty", saving: "save.saving", failed: "save.failed",
};

/** Buttons here never take the focus from the editor. */
const keepFocus = (e: React.MouseEvent) => e.preventDefault();

export function TopBar() {
  useLang();
  const shell = useShell();
  const view = useView();
  const session = useSession();
  const commands = useCommands();
  const path = session.path ?? "";
  const mode = shell.mode();
  const panel = useStore(usePanel().state);
  const tag = t(modeTag(mode, view.paneSlot, panel.open?.kind === "discussion", view.writing));
  return (
    <header className="topbar">
      <Seal />
      <button className="file" title={`${path}\n${t("cmd.reveal-doc")}`} onMouseDown={keepFocus} onClick={() => shell.revealDocument()}>
        {fileName(path)}
      </button>
      <span className="tag">{tag}</span>
      <OutlineChips />
      {view.writing && view.vim && (
        <button className="chip" title={t("vim.chipTip")} onMouseDown={keepFocus} onClick={() => shell.setVim(false)}>
          {t(view.vimState === "insert" ? "vim.stateInsert" : "vim.stateNormal")}
        </button>
      )}
      {view.writing && shell.settings.liveFix && (
        <button className="chip" title={t("proof.live.chipTip")} onMouseDown={keepFocus} onClick={() => commands.run("live-fix")}>
          {t("proof.live.chip")}
        </button>
      )}
      {view.writing && view.focusView !== "off" && <span className="chip quiet">{t("view.focus")}</span>}
      {view.writing && view.raw && <span className="chip quiet">{t("view.raw")}</span>}
      <span className="spacer" />
      {session.link === "down" && (
        <span className="chip link-down" role="status" title={t("link.down")}>
          {t("link.chip")}
        </span>
      )}
      {view.writing && <CountsChip />}
      <span className={`save ${session.saveState}`} title={t(saveText[session.saveState])}>
        {session.saveState === "failed" ? `${saveMark("failed")} ${t("save.failed")}` : saveMark(session.saveState)}
      </span>
      {/* The mark is a glyph: screen readers hear the state in words, without the "unsaved" of every keystroke. */}
      <span className="sr-only" role="status" aria-live="polite">
        {session.saveState === "saving" || session.saveState === "saved" || session.saveState === "failed" ? t(saveText[session.saveState]) : ""}
      </span>
      <button title={t("palette.open")} onMouseDown={keepFocus} onClick={() => shell.openPalette()}>
        Ctrl+K
      </button>
    </header>
  );
}
