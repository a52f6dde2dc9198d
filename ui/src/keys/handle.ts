// Page-wide key handling: a chooser takes every key; otherwise the press is
// read into a combo, chords are resolved, and the event table's actions run.
// The start page's own keys come last, for presses no binding claimed.
import type { Workbench } from "../palette/workbench";
import { shellKey } from "../shell/keys";
import { bindingsFor } from "./bindings";
import { browserKeys } from "./browserKeys";
import { ChordReader } from "./chords";
import { readCombo, type KeyPress } from "./combo";
import { actionsFor, type Action, type KeyContext } from "./events";

export class KeyHandler {
  private readonly chords = new ChordReader();

  constructor(private readonly bench: Workbench) {}

  context(): KeyContext {
    const shell = this.bench.shell;
    const v = shell.view.get();
    return {
      mode: shell.mode(),
      docOpen: shell.session.index !== null,
      browser: browserKeys(shell.platform),
      overlay: v.overlay?.kind ?? null,
      sidePanelOpen: v.paneSlot === "panel" || v.paneSlot === "proof",
      paneHoldsPanel: v.paneSlot === "panel",
      vim: v.vim,
    };
  }

  /** Answers true when the key was used; the caller then prevents its default. */
  keyDown(press: KeyPress, now: number): boolean {
    if (press.composing) return false;
    const shell = this.bench.shell;
    const overlay = shell.view.get().overlay;
    if (overlay && "options" in overlay) {
      this.chords.reset();
      return shell.chooserKey({ key: press.key, ctrl: press.ctrl, meta: press.meta });
    }
    const combo = readCombo(press);
    if (combo === null) return false;
    const ctx = this.context();
    const binding = this.chords.read(combo, now, bindingsFor(ctx));
    if (binding) {
      const actions = actionsFor(binding.event, ctx);
      for (const a of actions) this.run(a);
      if (actions.length > 0) return true;
    }
    if (ctx.mode === "start") return shellKey(shell, press);
    return false;
  }

  private run(a: Action): void {
    const bench = this.bench;
    const shell = bench.shell;
    const outline = bench.outline;
    switch (a.kind) {
      case "palette-open":
        return bench.openPalette(a.query);
      case "palette-close":
      case "overlay-close":
        return this.closeOverlay();
      case "overlay-esc":
        // The palette's selection layer is left first, one layer per press.
        if (shell.view.get().overlay?.kind === "palette" && bench.palette.get().selecting) {
          bench.palette.update({ selecting: false });
          return;
        }
        return this.closeOverlay();
      case "panel-close":
        return bench.run("close-panel");
      case "save":
        void shell.save();
        return;
      case "capture":
        shell.openCapture();
        return;
      case "help":
        return bench.openHelp();
      case "cycle-focus":
        return bench.run("focus");
      case "toggle-preview":
        return bench.run("compile");
      case "toggle-zen":
        return shell.toggleZen();
      case "reveal":
        return shell.revealDocument();
      case "zoom":
        return shell.zoom(a.step);
      case "nav":
        return outline.nav(a.move);
      case "write":
        return outline.enterWrite();
      case "search":
        return bench.openPalette("", "goto");
      case "command":
        return bench.run(a.id);
      case "panel-enter":
        shell.view.update({ panelFocus: true });
        return;
      case "panel-leave":
        shell.view.update({ panelFocus: false });
        return;
      case "leave-write":
        return bench.leaveWrite();
    }
  }

  /** A prompt whose verb is in flight stays open. */
  private closeOverlay(): void {
    const o = this.bench.shell.view.get().overlay;
    if (o?.kind === "prompt" && o.busy) return;
    this.bench.shell.closeOverlay();
  }
}
