// Findings drawn in the writing editor: underlines that follow later edits
// (a finding whose text was deleted away goes), the current item of a pass,
// and with live correction on, a tip on click offering the suggestions.
import { Facet, StateEffect, StateField, type EditorState, type Extension, type Transaction } from "@codemirror/state";
import { Decoration, EditorView, showTooltip, type DecorationSet, type Tooltip } from "@codemirror/view";
import { t } from "../i18n/active";
import type { Flag } from "./flags";

export interface UnderlineHost {
  /** The open node's text changed by the writer's hand or a correction. */
  changed(): void;
  /** A suggestion was chosen in the tip. */
  choose(view: EditorView, flag: Flag, replacement: string): void;
}

interface Span {
  readonly from: number;
  readonly to: number;
}

interface ProofState {
  readonly flags: readonly Flag[];
  readonly current: Span | null;
  readonly live: boolean;
  readonly tip: Flag | null;
}

export const setFlags = StateEffect.define<readonly Flag[]>();
export const setCurrent = StateEffect.define<Span | null>();
export const setLive = StateEffect.define<boolean>();
const openTip = StateEffect.define<Flag>();

const EMPTY: ProofState = { flags: [], current: null, live: false, tip: null };

function mapFlag(flag: Flag, tr: Transaction): Flag | null {
  const from = tr.changes.mapPos(flag.from, 1);
  const to = tr.changes.mapPos(flag.to, -1);
  return to > from ? { ...flag, from, to } : null;
}

function mapSpan(span: Span | null, tr: Transaction): Span | null {
  if (!span) return null;
  const from = tr.changes.mapPos(span.from, 1);
  const to = tr.changes.mapPos(span.to, -1);
  return to > from ? { from, to } : null;
}

function step(s: ProofState, tr: Transaction): ProofState {
  let next = s;
  if (tr.docChanged) {
    next = {
      ...next,
      flags: next.flags.flatMap((f) => mapFlag(f, tr) ?? []),
      current: mapSpan(next.current, tr),
    };
  }
  let tip: Flag | null = tr.docChanged || tr.selection ? null : next.tip;
  for (const e of tr.effects) {
    if (e.is(setFlags)) next = { ...next, flags: e.value.filter((f) => f.to <= tr.newDoc.length) };
    else if (e.is(setCurrent)) next = { ...next, current: e.value };
    else if (e.is(setLive)) next = { ...next, live: e.value };
    else if (e.is(openTip)) tip = e.value;
  }
  if (!next.live) tip = null;
  return tip === next.tip ? next : { ...next, tip };
}

const hostFacet = Facet.define<UnderlineHost, UnderlineHost | null>({ combine: (v) => v[0] ?? null });

const proofField = StateField.define<ProofState>({
  create: () => EMPTY,
  update: step,
  provide: (f) => [EditorView.decorations.from(f, decorationsOf), showTooltip.compute([f], (st) => tipOf(st.field(f).tip))],
});

function decorationsOf(s: ProofState): DecorationSet {
  const cls = s.live ? "proof-flag live" : "proof-flag";
  const marks = s.flags.map((f) => Decoration.mark({ class: cls }).range(f.from, f.to));
  if (s.current) marks.push(Decoration.mark({ class: "proof-current" }).range(s.current.from, s.current.to));
  return Decoration.set(marks, true);
}

function tipOf(flag: Flag | null): Tooltip | null {
  if (!flag) return null;
  return {
    pos: flag.from,
    end: flag.to,
    above: false,
    create: (view) => {
      const dom = document.createElement("div");
      dom.className = "proof-tip";
      const row = dom.appendChild(document.createElement("div"));
      row.className = "proof-tip-row";
      flag.suggestions.forEach((s, i) => {
        const b = row.appendChild(document.createElement("button"));
        b.textContent = s;
        b.className = i === 0 ? "primary" : "";
        // The editor keeps the keyboard; the choice is made on the press.
        b.addEventListener("mousedown", (e) => {
          e.preventDefault();
          view.state.facet(hostFacet)?.choose(view, flag, s);
        });
      });
      if (flag.note) {
        const note = dom.appendChild(document.createElement("div"));
        note.className = "proof-tip-note";
        note.textContent = flag.note;
      }
      dom.setAttribute("aria-label", t("proof.title"));
      return { dom };
    },
  };
}

/** The finding under a click: inside it or exactly at its end, with something to offer. */
export function flagAt(state: EditorState, pos: number): Flag | null {
  const s = state.field(proofField, false);
  if (!s) return null;
  return s.flags.find((f) => f.suggestions.length > 0 && pos >= f.from && pos <= f.to) ?? null;
}

export function flagsIn(state: EditorState): readonly Flag[] {
  return state.field(proofField, false)?.flags ?? [];
}

export function liveIn(state: EditorState): boolean {
  return state.field(proofField, false)?.live ?? false;
}

export function proofExtension(host: UnderlineHost): Extension {
  return [
    hostFacet.of(host),
    proofField,
    EditorView.domEventHandlers({
      mousedown(e, view) {
        if (e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey || !liveIn(view.state)) return false;
        const pos = view.posAtCoords({ x: e.clientX, y: e.clientY });
        const flag = pos === null ? null : flagAt(view.state, pos);
        if (pos === null || !flag) return false;
        e.preventDefault();
        view.focus();
        // The cursor moves and the tip opens in one step, so the move does not close it.
        view.dispatch({ selection: { anchor: pos }, effects: openTip.of(flag) });
        return true;
      },
    }),
    EditorView.updateListener.of((u) => {
      if (u.docChanged) host.changed();
    }),
  ];
}
