// The command palette's controller: its state, opening it (fresh, scoped to
// the mode it was opened from, or asking for a command's target node) and
// running the row the writer picked through the command table.
import { flagsOf } from "../outline/tree";
import type { Outline } from "../outline/outline";
import type { CommandTable } from "../commands/table";
import type { Shell } from "../frame/controller";
import type { Mode } from "../state/mode";
import { fileName } from "../frame/settings";
import { Store } from "../state/store";
import type { UiFlags } from "./conditions";
import { initialPalette, toTargetMode, type PaletteContext, type PaletteState, type Row } from "./model";
import { commandSpec, type CommandId, type CommandMode } from "../commands/registry";
import { browserKeys } from "../keys/browserKeys";

export function scopeOf(mode: Mode): CommandMode {
  return mode === "overlay" ? "structure" : mode;
}

/** What the palette's conditions read from the side panel. */
export interface PanelFlags {
  readonly readerOpen: boolean;
  readonly sessionOpen: boolean;
}

export class CommandPalette {
  readonly state = new Store<PaletteState>(initialPalette("structure"));
  private pending: { query: string; target: CommandId | null } | null = null;

  constructor(
    private readonly shell: Shell,
    private readonly outline: Outline,
    private readonly commands: CommandTable,
    private readonly panelFlags: () => PanelFlags,
  ) {
    // The palette may be opened by the shell itself (top bar, menu): it starts
    // fresh whenever it appears, scoped to the mode it was opened from.
    let open = false;
    shell.view.subscribe(() => {
      const o = shell.view.get().overlay;
      const now = o?.kind === "palette";
      if (now && !open && o) {
        const p = this.pending ?? { query: "", target: null };
        this.pending = null;
        this.state.set({ ...initialPalette(scopeOf(o.returnTo), p.query), target: p.target });
      }
      open = now;
    });
  }

  open(query = "", target: CommandId | null = null): void {
    this.pending = { query, target };
    if (this.shell.view.get().overlay?.kind === "palette") {
      this.state.set({ ...initialPalette(this.state.get().scope, query), target });
      this.pending = null;
    } else {
      this.shell.openOverlay({ kind: "palette" });
    }
  }

  uiFlags(): UiFlags {
    const v = this.shell.view.get();
    const side = v.paneSlot === "panel" || v.paneSlot === "proof";
    const panel = this.panelFlags();
    return {
      zoomed: this.outline.state.get().zoom !== null,
      marked: this.outline.state.get().marks.length > 0,
      panelOpen: side,
      readerOpen: panel.readerOpen,
      sessionOpen: panel.sessionOpen,
      slotFree: v.paneSlot !== "panel",
      columnsOk: v.paneSlot === "none",
    };
  }

  context(): PaletteContext {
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
    const s = this.state.get();
    if (row.kind === "node") {
      if (s.target === null) return;
      this.shell.closeOverlay();
      this.commands.run(s.target, row.id);
      return;
    }
    if (!row.enabled) return;
    if (commandSpec(row.id).needsTarget) {
      this.state.set(toTargetMode(s, row.id));
      return;
    }
    this.shell.closeOverlay();
    this.commands.run(row.id);
  }
}
