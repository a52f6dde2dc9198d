// Window-level keys the shell answers itself (Mod is Ctrl here). The full
// binding table with chords arrives with the command registry; these keys
// keep the shell usable on its own until then.
import type { Shell } from "./controller";
import { startKey } from "./startPage";

export interface KeyInput {
  readonly key: string;
  readonly ctrl: boolean;
  readonly shift: boolean;
  readonly alt: boolean;
  readonly meta: boolean;
  readonly composing: boolean;
}

/** Answers true when the key was used (the caller then prevents its default). */
export function shellKey(shell: Shell, k: KeyInput): boolean {
  if (k.composing) return false;
  const overlay = shell.view.get().overlay;
  if (overlay && "options" in overlay) return shell.chooserKey({ key: k.key, ctrl: k.ctrl, meta: k.meta });
  if (k.ctrl && !k.alt && k.key.toLowerCase() === "k") {
    shell.openPalette();
    return true;
  }
  if (overlay) {
    if (overlay.kind !== "prompt" && (k.key === "Escape" || (k.ctrl && k.key === "."))) {
      shell.closeOverlay();
      return true;
    }
    return false;
  }
  if (shell.session.index === null) return !shell.view.get().opening && startPageKey(shell, k);
  return documentKey(shell, k);
}

function startPageKey(shell: Shell, k: KeyInput): boolean {
  if (!shell.hasShell) return false;
  const actions = shell.startActions();
  const cmd = startKey(actions, shell.view.get().startHighlight, {
    key: k.key, modifier: k.ctrl || k.alt || k.meta, composing: k.composing, overlayOpen: false,
  });
  switch (cmd.kind) {
    case "none":
      return false;
    case "move":
      shell.view.update({ startHighlight: cmd.index });
      return true;
    case "run": {
      const action = actions[cmd.index];
      if (action) void shell.runStart(action);
      return true;
    }
    case "forget":
      shell.forget(cmd.path);
      shell.view.update({ startHighlight: Math.min(shell.view.get().startHighlight, shell.startActions().length - 1) });
      return true;
  }
}

function documentKey(shell: Shell, k: KeyInput): boolean {
  if (!k.ctrl || k.alt) return false;
  const key = k.key.toLowerCase();
  if (key === "s" && !k.shift) return run(() => void shell.save());
  if (key === "=" || key === "+") return run(() => shell.zoom("in"));
  if (key === "-" && !k.shift) return run(() => shell.zoom("out"));
  if (key === "0" && !k.shift) return run(() => shell.zoom("reset"));
  if (key === "enter" && k.shift) return run(() => shell.toggleZen());
  if (key === "r" && k.shift) return run(() => shell.revealDocument());
  if (key === "j" && k.shift) return shell.openCapture();
  return false;
}

function run(action: () => void): true {
  action();
  return true;
}
