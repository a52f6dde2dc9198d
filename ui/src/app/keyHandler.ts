// Page-wide key handling: a chooser takes every key; otherwise the press is
// read into a combo, chords are resolved, and the event table's actions run.
// The start page's own keys come last, for presses no binding claimed.
import type { CommandTable } from "../commands/table";
import type { Writer } from "../editor/writer";
import type { Shell } from "../frame/controller";
import type { Outline } from "../outline/outline";
import type { CommandPalette } from "../palette/controller";
import { startPageKey } from "../frame/startKeys";
import { bindingsFor } from "../keys/bindings";
import { browserKeys } from "../keys/browserKeys";
import { ChordReader } from "../keys/chords";
import { readCombo, type KeyPress } from "../keys/combo";
import { actionsFor, type Action, type KeyContext } from "../keys/events";

/** What a press may do while a book's text is still on its way: move in the outline, ask for write mode (which waits). */
const FREE_BEFORE_TEXT: ReadonlySet<Action["kind"]> = new Set<Action["kind"]>(["nav", "write"]);

/** The parts a key press reaches. */
export interface KeyParts {
  readonly shell: Shell;
  readonly outline: Outline;
  readonly palette: CommandPalette;
  readonly commands: CommandTable;
  /** The writing pane; none in unit tests. */
  readonly writer: Writer | null;
}

export class KeyHandler {
  private readonly chords = new ChordReader();
  /** Presses that wait for a book's text, in the order they came. */
  private held: { press: KeyPress; now: number }[] = [];

  constructor(private readonly parts: KeyParts) {}

  context(): KeyContext {
    const shell = this.parts.shell;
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
    const shell = this.parts.shell;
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
      if (this.waitsForText(actions)) return this.hold(press, now);
      for (const a of actions) this.run(a);
      if (actions.length > 0) return true;
    }
    if (ctx.mode === "start") return startPageKey(shell, press);
    return false;
  }

  /**
   * While a large document's outline is shown ahead of its text, presses
   * other than moving about wait for the text and are then read again in
   * order, in the mode the page is in by then (after Enter, write mode), so a
   * writer's quick keys are neither refused nor run on empty bodies.
   */
  private waitsForText(actions: readonly Action[]): boolean {
    if (this.held.length > 0) return true;
    return this.parts.shell.session.index?.snapshot.outlineOnly === true && actions.some((a) => !FREE_BEFORE_TEXT.has(a.kind));
  }

  private hold(press: KeyPress, now: number): true {
    const s = this.parts.shell.session;
    if (this.held.push({ press, now }) === 1) {
      const gen = s.docGen;
      void s.queue.idle().then(() => {
        const held = this.held;
        this.held = [];
        // The text never came (the outline was let go): the presses go with it.
        if (s.docGen !== gen || s.index === null) return;
        for (const h of held) this.keyDown(h.press, h.now);
      });
    }
    return true;
  }

  private run(a: Action): void {
    const { shell, outline, palette, commands } = this.parts;
    switch (a.kind) {
      case "palette-open":
        return palette.open(a.query);
      case "palette-close":
      case "overlay-close":
        return this.closeOverlay();
      case "overlay-esc":
        // The palette's selection layer is left first, one layer per press.
        if (shell.view.get().overlay?.kind === "palette" && palette.state.get().selecting) {
          palette.state.update({ selecting: false });
          return;
        }
        return this.closeOverlay();
      case "panel-close":
        return commands.run("close-panel");
      case "save":
        void shell.save();
        return;
      case "capture":
        shell.openCapture();
        return;
      case "help":
        return commands.run("help");
      case "cycle-focus":
        return commands.run("focus");
      case "toggle-preview":
        return commands.run("compile");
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
        return palette.open("", "goto");
      case "command":
        return commands.run(a.id);
      case "panel-enter":
        shell.view.update({ panelFocus: true });
        return;
      case "panel-leave":
        shell.view.update({ panelFocus: false });
        return;
      case "leave-write":
        return this.leaveWrite();
    }
  }

  /** Back to structure mode: the title committed, the text sent. */
  private leaveWrite(): void {
    if (this.parts.writer) this.parts.writer.leave();
    else this.parts.shell.view.update({ writing: false });
  }

  /** A prompt whose verb is in flight stays open. */
  private closeOverlay(): void {
    const o = this.parts.shell.view.get().overlay;
    if (o?.kind === "prompt" && o.busy) return;
    this.parts.shell.closeOverlay();
  }
}
