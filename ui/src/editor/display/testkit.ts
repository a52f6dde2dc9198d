// Shared by the tests: a Markdown editor state without a view, and the
// decorations of a build flattened into comparable rows.
import { ensureSyntaxTree } from "@codemirror/language";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { EditorSelection, EditorState } from "@codemirror/state";
import type { Extension, Range } from "@codemirror/state";
import { Decoration } from "@codemirror/view";
import type { DecorationSet } from "@codemirror/view";
import { viewOptions } from "./options";

/** A state holding `doc`; "‸" in doc marks the cursor (removed), else the cursor is at the end. */
export const CURSOR = "‸";

export function mdState(doc: string, extra: { anchor: number; head?: number } | null = null, extensions: Extension = []): EditorState {
  const bar = doc.indexOf(CURSOR);
  const text = extra === null && bar >= 0 ? doc.slice(0, bar) + doc.slice(bar + 1) : doc;
  const sel = extra ?? { anchor: bar >= 0 ? bar : text.length };
  const state = EditorState.create({
    doc: text,
    selection: EditorSelection.single(sel.anchor, sel.head ?? sel.anchor),
    extensions: [markdown({ base: markdownLanguage }), viewOptions, extensions],
  });
  // The first parse stops at a time budget, which a busy machine may hit
  // before the end: parse the whole text, then take the state holding it.
  ensureSyntaxTree(state, state.doc.length, 5000);
  return state.update({}).state;
}

export interface Row {
  readonly from: number;
  readonly to: number;
  /** "hide", "widget", "line:<classes>", "block:<widget>" or the mark's class */
  readonly what: string;
  readonly text: string;
}

export function rows(state: EditorState, decos: readonly Range<Decoration>[] | DecorationSet): Row[] {
  const set = Array.isArray(decos) ? Decoration.set(decos as Range<Decoration>[], true) : (decos as DecorationSet);
  const out: Row[] = [];
  set.between(0, state.doc.length, (from, to, d) => {
    out.push({ from, to, what: describe(d), text: state.doc.sliceString(from, to) });
  });
  return out;
}

function describe(d: Decoration): string {
  const spec = d.spec as { class?: string; widget?: object; block?: boolean };
  if (d.startSide === LINE_SIDE) return `line:${spec.class ?? ""}`;
  if (d.point) {
    const name = spec.widget ? spec.widget.constructor.name : "";
    if (spec.block) return `block:${name}`;
    return name ? `widget:${name}` : "hide";
  }
  return spec.class ?? "";
}

// Line decorations sit at this side (CodeMirror's Side.Line).
const LINE_SIDE = Decoration.line({}).startSide;

/** The rows whose `what` contains `needle`. */
export const having = (rs: readonly Row[], needle: string) => rs.filter((r) => r.what.includes(needle));
