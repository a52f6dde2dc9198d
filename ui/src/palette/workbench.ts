// The one place where a command id becomes an action: the outline's
// structural commands, the shell's window and document commands, the palette
// and the cheat sheet.
import { ROOT_ID } from "../doc/snapshot";
import { Outline } from "../outline/outline";
import { flagsOf } from "../outline/tree";
import type { Shell } from "../frame/controller";
import type { Mode } from "../frame/mode";
import { fileName, type Position } from "../frame/settings";
import { Store } from "../state/store";
import type { UiFlags } from "./conditions";
import { initialPalette, toTargetMode, type PaletteContext, type PaletteState, type Row } from "./model";
import { commandSpec, type CommandId, type CommandMode } from "./registry";
import { extract, insertLink } from "../editor/actions";
import { browserKeys } from "../keys/browserKeys";
import { toggle } from "../editor/keys";
import type { Writer } from "../editor/writer";
import { askTarget } from "../counts/targets";
import { toggleGraph } from "../graph/toggle";
import { runProofCommand } from "../proof/wire";
import { runCopy, runExport, toggleCompiled } from "../preview/wire";
import { panelOf, runPanelCommand } from "../panel/wire";
import { openHistory } from "../history/restore";

export function scopeOf(mode: Mode): CommandMode {
  return mode === "overlay" ? "structure" : mode;
}

export class Workbench {
  readonly outline: Outline;
  /** The writing pane's driver; absent where there is no page to draw it (unit tests). */
  writer: Writer | null = null;
  readonly palette = new Store<PaletteState>(initialPalette("structure"));
  private pending: { query: string; target: CommandId | null } | null = null;
  /** The last position written, so moves within it do not write storage again. */
  private remembered = "";

  constructor(readonly shell: Shell) {
    this.outline = new Outline(shell);
    shell.resumeAt = (at) => this.resumeAt(at);
    shell.session.subscribe(() => this.rememberPosition());
    shell.view.subscribe(() => this.rememberPosition());
    // The palette may be opened by the shell itself (top bar, menu): it starts
    // fresh whenever it appears, scoped to the mode it was opened from.
    let open = false;
    shell.view.subscribe(() => {
      const o = shell.view.get().overlay;
      const now = o?.kind === "palette";
      if (now && !open && o) {
        const p = this.pending ?? { query: "", target: null };
        this.pending = null;
        this.palette.set({ ...initialPalette(scopeOf(o.returnTo), p.query), target: p.target });
      }
      open = now;
    });
  }

  /**
   * The focused node and the mode, kept per document as the writer moves, so
   * resuming it returns there. Document transitions move the focus and leave
   * write mode on their own; those moves are not the writer's and are skipped.
   */
  private rememberPosition(): void {
    const s = this.shell.session;
    if (s.index === null || s.path === null || s.queue.busy) return;
    const at = { node: s.focus, mode: this.shell.view.get().writing ? "write" : "structure" } as const;
    const key = `${s.path}\n${at.node}\n${at.mode}`;
    if (key === this.remembered) return;
    this.remembered = key;
    this.shell.settings.setPosition(s.path, at);
  }

  private resumeAt(at: Position): void {
    if (!this.outline.tree()?.has(at.node)) return;
    this.outline.goto(at.node);
    if (at.mode === "write") this.outline.enterWrite(at.node);
  }

  openPalette(query = "", target: CommandId | null = null): void {
    this.pending = { query, target };
    if (this.shell.view.get().overlay?.kind === "palette") {
      this.palette.set({ ...initialPalette(this.palette.get().scope, query), target });
      this.pending = null;
    } else {
      this.shell.openOverlay({ kind: "palette" });
    }
  }

  uiFlags(): UiFlags {
    const v = this.shell.view.get();
    const side = v.paneSlot === "panel" || v.paneSlot === "proof";
    return {
      zoomed: this.outline.state.get().zoom !== null,
      marked: this.outline.state.get().marks.length > 0,
      panelOpen: side,
      readerOpen: panelOf(this).readerOpen,
      sessionOpen: panelOf(this).sessionOpen,
      slotFree: v.paneSlot !== "panel",
      columnsOk: v.paneSlot === "none",
    };
  }

  paletteContext(): PaletteContext {
    const tree = this.outline.tree();
    const focus = this.shell.session.focus;
    return {
      tree,
      focus,
      flags: tree ? flagsOf(tree, focus) : null,
      ui: this.uiFlags(),
      fileName: fileName(this.shell.session.path ?? ""),
      columnsShown: this.outline.columns,
      browserKeys: browserKeys(this.shell.platform),
    };
  }

  /** Enter on a palette row: a node completes target mode; a command without its target asks for one. */
  runRow(row: Row): void {
    const s = this.palette.get();
    if (row.kind === "node") {
      if (s.target === null) return;
      this.shell.closeOverlay();
      this.run(s.target, row.id);
      return;
    }
    if (!row.enabled) return;
    if (commandSpec(row.id).needsTarget) {
      this.palette.set(toTargetMode(s, row.id));
      return;
    }
    this.shell.closeOverlay();
    this.run(row.id);
  }

  /** Back to structure mode: the title committed, the text sent. */
  leaveWrite(): void {
    if (this.writer) this.writer.leave();
    else this.shell.view.update({ writing: false });
  }

  openHelp(): void {
    this.shell.openOverlay({ kind: "help" });
  }

  /** Runs a command; a command that needs a target and has none opens the node picker. */
  run(id: CommandId, target?: string): void {
    const o = this.outline;
    const tree = o.tree();
    const focus = this.shell.session.focus;
    if (commandSpec(id).needsTarget && target === undefined) {
      this.openPalette("", id);
      return;
    }
    const go = (to: string | undefined) => {
      if (to !== undefined) o.goto(to);
    };
    switch (id) {
      case "down":
        return go(tree?.down(focus));
      case "up":
        return go(tree?.up(focus));
      case "next":
        return go(tree?.next(focus));
      case "prev":
        return go(tree?.prev(focus));
      case "root":
        return go(ROOT_ID);
      case "goto":
        return go(target);
      case "zoom":
        return o.zoomIn();
      case "unzoom":
        return o.unzoom();
      case "push":
        return o.push();
      case "pop":
        return o.pop();
      case "backlinks":
        return o.showBacklinks();
      case "idea":
      case "question":
        this.shell.openCapture();
        return;
      case "add":
        return o.askTitle("add");
      case "add-before":
        return o.askTitle("add_before");
      case "child":
        return o.askTitle("child");
      case "wrap":
        return o.askTitle("wrap");
      case "rename":
        return o.askTitle("rename");
      case "merge":
      case "promote":
      case "demote":
      case "aside":
      case "rel":
      case "epi":
      case "status":
        void o.plain(id);
        return;
      case "move":
        if (target !== undefined) void o.move(target);
        return;
      case "restore":
        if (target !== undefined) void o.restore(target);
        return;
      case "graveyard":
        return o.graveyard();
      case "delete":
        return o.confirmDelete();
      case "undo":
      case "redo":
        void o.undoRedo(id);
        return;
      case "columns":
        return o.toggleColumns();
      case "vim":
        return this.shell.setVim(!this.shell.view.get().vim);
      case "extract":
        if (this.writer) extract(this.writer);
        return;
      case "strike":
        if (this.writer) toggle("~~")(this.writer.editor.view);
        return;
      case "link-ref":
      case "link-sup":
      case "link-but":
      case "embed":
        if (this.writer && target !== undefined) insertLink(this.writer, id, target);
        return;
      case "focus":
        return this.writer?.cycleFocus();
      case "raw":
        return this.writer?.toggleRaw();
      case "web-pictures":
        return this.writer?.toggleWebPictures();
      case "zen":
      case "open":
      case "new":
      case "recent":
      case "close-doc":
      case "reveal-doc":
      case "lang":
      case "about":
      case "update":
        return this.shell.runCommand(id);
      case "help":
        return this.openHelp();
      case "find":
        this.shell.openOverlay({ kind: "find" });
        return;
      case "provenance":
        this.shell.openOverlay({ kind: "provenance" });
        return;
      case "history":
        return openHistory(this);
      case "set-target":
        return askTarget(this);
      case "discuss":
      case "research":
      case "reverse-outline":
      case "audit":
      case "collect":
      case "materials":
      case "distill":
      case "reanchor":
      case "delete-material":
      case "close-panel":
        return runPanelCommand(this, id, target);
      case "live-fix":
      case "proof":
      case "proof-doc":
        return runProofCommand(this, id);
      case "compile":
        return toggleCompiled(this);
      case "export":
        return runExport(this);
      case "copy-compiled":
        return runCopy(this);
      case "graph":
        return toggleGraph(this.shell);
      default: {
        const unreachable: never = id;
        return unreachable;
      }
    }
  }
}

const benches = new WeakMap<Shell, Workbench>();

/** The workbench of a shell, made on first use, so boot and components share one. */
export function workbenchOf(shell: Shell): Workbench {
  let w = benches.get(shell);
  if (!w) {
    w = new Workbench(shell);
    benches.set(shell, w);
  }
  return w;
}
