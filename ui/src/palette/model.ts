// The palette's state and its keys: the query, the highlighted row, the
// selection layer, and target mode (a node picker for one command). Rows
// are computed from the state and a context; nothing here draws.
import type { TreeIndex } from "../outline/tree";
import { ancestorPath } from "../outline/labels";
import { displayTitle } from "../doc/titles";
import { targetsFor, type TargetPurpose } from "../outline/targets";
import { tDynamic } from "../i18n/active";
import { ROOT_ID } from "../doc/snapshot";
import { available, type UiFlags } from "./conditions";
import type { NodeFlags } from "../outline/tree";
import { keyHint } from "../keys/browserKeys";
import { parseQuery, rankRows } from "./rank";
import { REGISTRY, SECTIONS, type CommandId, type CommandMode, type CommandSpec, type Section } from "../commands/registry";

export interface PaletteState {
  readonly scope: CommandMode;
  /** Target mode: the command waiting for a node. */
  readonly target: CommandId | null;
  readonly query: string;
  readonly highlight: number;
  readonly selecting: boolean;
}

export const initialPalette = (scope: CommandMode, query = ""): PaletteState => ({
  scope, target: null, query, highlight: 0, selecting: false,
});

export interface CommandRow {
  readonly kind: "command";
  readonly id: CommandId;
  readonly abbr: string;
  readonly label: string;
  readonly detail: string;
  readonly keys: string;
  readonly section: Section;
  readonly enabled: boolean;
  readonly haystack: string;
  /** The haystack without the detail (see rank). */
  readonly words?: string;
}

export interface NodeRow {
  readonly kind: "node";
  readonly id: string;
  readonly label: string;
  readonly detail: string;
  readonly haystack: string;
  readonly words?: string;
}

export type Row = CommandRow | NodeRow;

export interface PaletteContext {
  readonly tree: TreeIndex | null;
  readonly focus: string;
  readonly flags: NodeFlags | null;
  readonly ui: UiFlags;
  readonly fileName: string;
  /** The columns view is showing: the columns command reads "cmd.columns.off". */
  readonly columnsShown: boolean;
  /** Browser mode: key hints name the keys the browser lets the page have. */
  readonly browserKeys?: boolean;
}

export function commandLabel(command: CommandSpec, columnsShown: boolean): string {
  return tDynamic(command.id === "columns" && columnsShown ? "cmd.columns.off" : `cmd.${command.id}`);
}

function commandRow(command: CommandSpec, ctx: PaletteContext): CommandRow {
  const label = commandLabel(command, ctx.columnsShown);
  const detail = command.hint ? tDynamic(`cmd.${command.id}.hint`) : "";
  const enabled = ctx.flags === null ? command.when === undefined : available(command, ctx.flags, ctx.ui);
  return {
    kind: "command", id: command.id as CommandId, abbr: command.abbr, label, detail, keys: keyHint(command.keys ?? "", ctx.browserKeys ?? false),
    section: command.section, enabled,
    haystack: [label, detail, command.id, ...command.aliases].filter(Boolean).join(" ").toLowerCase(),
    words: [label, command.id, ...command.aliases].join(" ").toLowerCase(),
  };
}

export function purposeOf(id: CommandId): TargetPurpose {
  switch (id) {
    case "move":
      return "move";
    case "restore":
      return "restore";
    case "embed":
      return "embed";
    case "reanchor":
      return "reanchor";
    case "link-ref":
    case "link-sup":
    case "link-but":
      return "link";
    default:
      return "goto";
  }
}

function nodeRows(tree: TreeIndex, purpose: TargetPurpose, focus: string, fileName: string): NodeRow[] {
  const set = targetsFor(tree, purpose, focus);
  const rows: NodeRow[] = [];
  if (set.offerRoot) rows.push({ kind: "node", id: ROOT_ID, label: fileName, detail: "", haystack: fileName.toLowerCase() });
  for (const id of set.ids) {
    const node = tree.node(id);
    if (!node) continue;
    const label = displayTitle(node);
    const detail = ancestorPath(tree, id);
    rows.push({ kind: "node", id, label, detail, haystack: `${label} ${detail}`.toLowerCase(), words: label.toLowerCase() });
  }
  return rows;
}

export interface RowList {
  readonly rows: readonly Row[];
  /** No text and no section: draw the rows under section headings. */
  readonly grouped: boolean;
}

export function paletteRows(s: PaletteState, ctx: PaletteContext): RowList {
  if (s.target !== null) {
    if (!ctx.tree) return { rows: [], grouped: false };
    const { text } = parseQuery(s.query, false);
    return { rows: rankRows(nodeRows(ctx.tree, purposeOf(s.target), ctx.focus, ctx.fileName), text), grouped: false };
  }
  const { section, text } = parseQuery(s.query, true);
  const offered = REGISTRY.filter((c) => (c.modes as readonly CommandMode[]).includes(s.scope) && (section === null || c.section === section));
  const all = offered.map((c) => commandRow(c, ctx));
  const enabled = all.filter((r) => r.enabled);
  // A disabled command shows only when its word is typed, so it never crowds the list.
  const disabled = text === "" ? [] : all.filter((r) => !r.enabled && r.abbr.startsWith(text));
  const rows = rankRows([...enabled, ...disabled], text);
  if (text === "" && section === null) {
    const bySection = SECTIONS.flatMap((sec) => rows.filter((r) => r.section === sec));
    return { rows: bySection, grouped: true };
  }
  return { rows, grouped: false };
}

export interface PaletteKey {
  readonly key: string;
  readonly ctrl: boolean;
  readonly alt: boolean;
  readonly meta: boolean;
  readonly composing: boolean;
}

export type PaletteAction =
  | { readonly kind: "none" }
  | { readonly kind: "state"; readonly state: PaletteState }
  | { readonly kind: "run"; readonly index: number }
  | { readonly kind: "close" };

/** Keys in the palette's input; "none" leaves the key to the input (typing). */
export function paletteKey(s: PaletteState, rowCount: number, k: PaletteKey): PaletteAction {
  if (k.composing) return { kind: "none" };
  const move = (to: number): PaletteAction => ({
    kind: "state", state: { ...s, highlight: Math.max(0, Math.min(rowCount - 1, to)) },
  });
  const mod = k.ctrl || k.meta;
  if (mod && k.key === ".") return { kind: "close" };
  if (k.ctrl && !k.alt && (k.key === "j" || k.key === "n")) return move(s.highlight + 1);
  if (k.ctrl && !k.alt && (k.key === "k" || k.key === "p")) return move(s.highlight - 1);
  if (mod || k.alt) return { kind: "none" };
  if (k.key === "ArrowDown") return move(s.highlight + 1);
  if (k.key === "ArrowUp") return move(s.highlight - 1);
  if (k.key === "Enter") return { kind: "run", index: s.highlight };
  if (s.selecting) {
    switch (k.key) {
      case "j":
        return move(s.highlight + 1);
      case "k":
        return move(s.highlight - 1);
      case "g":
        return move(0);
      case "G":
        return move(rowCount - 1);
      case "i":
      case "/":
      case "Escape":
        return { kind: "state", state: { ...s, selecting: false } };
      default:
        // Selection mode swallows letters so they never land in the query.
        return k.key.length === 1 ? { kind: "state", state: s } : { kind: "none" };
    }
  }
  if (k.key === "Escape") return { kind: "close" };
  if (k.key === "#") return { kind: "state", state: { ...s, selecting: true } };
  return { kind: "none" };
}

/** Typing replaces the query and puts the highlight back on the first row. */
export function typed(s: PaletteState, query: string): PaletteState {
  return { ...s, query, highlight: 0 };
}

/** Running a command that needs a target turns the palette into a node picker, same scope. */
export function toTargetMode(s: PaletteState, id: CommandId): PaletteState {
  return { ...s, target: id, query: "", highlight: 0, selecting: false };
}
