// Window-level facilities: in the desktop window they go to the shell; in a
// browser the page does what a page can (CSS zoom; zen is only a look there;
// links open in a new tab; files are chosen in the page's own chooser).
import type { Invoke } from "./invoke";

export interface Platform {
  readonly hasShell: boolean;
  /** The window has file dialogs; browser mode refuses them and the page chooses files itself. */
  readonly nativeDialogs: boolean;
  applyZoom(zoom: number): void;
  setFullscreen(on: boolean): void;
  setTitle(title: string): void;
  /** Blurs the focused element, so its edit commits, and focuses it again. */
  settleActive(): void;
  openUrl(url: string): Promise<void>;
  reveal(path: string): Promise<void>;
  pickOpen(): Promise<string | null>;
  pickNew(defaultName: string): Promise<string | null>;
  version(): Promise<string | null>;
}

const MARKDOWN_OPEN = [{ name: "Markdown", extensions: ["md", "markdown"] }];
const MARKDOWN_NEW = [{ name: "Markdown", extensions: ["md"] }];

export function pagePlatform(invoke: Invoke, hasShell: boolean, desktop: boolean): Platform {
  return {
    hasShell,
    nativeDialogs: desktop,
    applyZoom(zoom) {
      if (typeof document === "undefined") return;
      document.documentElement.style.setProperty("zoom", String(zoom));
    },
    setFullscreen(on) {
      if (desktop) invoke("shell_window_fullscreen", { on }).catch(() => {});
    },
    setTitle(title) {
      if (typeof document !== "undefined") document.title = title;
      if (desktop) invoke("shell_window_title", { title }).catch(() => {});
    },
    settleActive() {
      if (typeof document === "undefined") return;
      const el = document.activeElement;
      if (!(el instanceof HTMLElement) || el === document.body) return;
      // Blur handlers run inside blur(): the focus comes back in the same task,
      // before any key the writer types on can reach the page body.
      el.blur();
      if (el.isConnected && (document.activeElement === null || document.activeElement === document.body)) el.focus({ preventScroll: true });
    },
    async openUrl(url) {
      // Browser mode's back end refuses to open addresses: the page's own tab does it.
      if (desktop) await invoke("shell_open_url", { url });
      else window.open(url, "_blank", "noopener");
    },
    async reveal(path) {
      await invoke("shell_reveal_path", { path });
    },
    pickOpen: () => invoke("shell_dialog_open", { filters: MARKDOWN_OPEN }),
    pickNew: (defaultName) => invoke("shell_dialog_save", { filters: MARKDOWN_NEW, defaultPath: defaultName }),
    version: () => invoke("shell_app_version", {}).catch(() => null),
  };
}
