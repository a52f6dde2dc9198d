// Vim emulation with this editor's additions: "/" opens the command palette,
// "s" searches forward, Up and Down move by displayed lines, the prompts are
// labelled and free of auto-correction, and messages fade after a moment.
import { getCM, Vim, vim } from "@replit/codemirror-vim";
import type { Extension } from "@codemirror/state";
import { EditorView, ViewPlugin } from "@codemirror/view";
import { t } from "../i18n/active";
import type { VimState } from "../state/mode";

export const VIM_MESSAGE_FADE_MS = 1800;
export const VIM_MESSAGE_CLOSE_MS = 2300;

export interface VimHost {
  openPalette(): void;
  modeChanged(state: VimState): void;
}

let host: VimHost | null = null;
let defined = false;

/** Vim's mappings are global to the page; they are set once and call the current host. */
function defineOnce(): void {
  if (defined) return;
  defined = true;
  Vim.defineAction("plumeoPalette", () => host?.openPalette());
  for (const context of ["normal", "visual"]) {
    Vim.mapCommand("/", "action", "plumeoPalette", {}, { context });
    Vim.map("<Up>", "gk", context);
    Vim.map("<Down>", "gj", context);
  }
  Vim.mapCommand("s", "search", "", { forward: true, querySrc: "prompt", toJumplist: true }, { context: "normal" });
}

type Cm = NonNullable<ReturnType<typeof getCM>> & {
  openNotification(template: Node, options?: { bottom?: boolean; duration?: number }): () => void;
};

/** Messages without an input line fade at 1.8 s and close at 2.3 s. */
function shortenMessages(cm: Cm): void {
  const open = cm.openNotification.bind(cm);
  cm.openNotification = (template, options) => {
    if (options?.duration === 0) return open(template, options);
    const close = open(template, { ...options, duration: VIM_MESSAGE_CLOSE_MS });
    setTimeout(() => {
      if (template instanceof HTMLElement) template.classList.add("cm-vim-fading");
    }, VIM_MESSAGE_FADE_MS);
    return close;
  };
}

/** The command and search prompts: labelled, and no spelling help that would alter what is typed. */
function labelPrompt(dialog: HTMLElement): void {
  const input = dialog.querySelector<HTMLInputElement>("input");
  if (!input) return;
  const prefix = dialog.textContent?.trimStart() ?? "";
  input.setAttribute("aria-label", prefix.startsWith(":") ? t("vimp.command") : t("vimp.search"));
  input.setAttribute("autocorrect", "off");
  input.setAttribute("autocapitalize", "off");
  input.spellcheck = false;
}

type VimCm = Cm & { state: { dialog?: HTMLElement | null } };

const additions = ViewPlugin.define((view) => {
  const cm = getCM(view) as VimCm | null;
  const onMode = (e: { mode: string }) => host?.modeChanged(e.mode === "insert" || e.mode === "replace" ? "insert" : "normal");
  // Vim announces each prompt or message it shows; only prompts carry an input.
  const onDialog = () => {
    if (cm?.state.dialog) labelPrompt(cm.state.dialog);
  };
  if (cm) {
    shortenMessages(cm);
    cm.on("vim-mode-change", onMode);
    cm.on("dialog", onDialog);
  }
  host?.modeChanged("normal");
  return {
    destroy() {
      cm?.off("vim-mode-change", onMode);
      cm?.off("dialog", onDialog);
    },
  };
});

export function vimExtension(on: boolean, h: VimHost): Extension {
  host = h;
  if (!on) return [];
  defineOnce();
  return [vim(), additions, EditorView.theme({ ".cm-vim-fading": { opacity: "0", transition: "opacity 0.5s" } })];
}
