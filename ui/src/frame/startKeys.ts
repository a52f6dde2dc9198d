// The start page's own keys: moving through its actions, running one,
// forgetting a recent file. The key handler hands them the presses no binding
// claimed while no document is open and no overlay is up.
import type { KeyPress } from "../keys/combo";
import type { Shell } from "./controller";
import { startKey } from "./startPage";

export type KeyInput = KeyPress;

/** Answers true when the key was used (the caller then prevents its default). */
export function startPageKey(shell: Shell, k: KeyInput): boolean {
  if (k.composing || shell.view.get().opening || !shell.hasShell) return false;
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
