// Highlighting of code inside fences, by language. It belongs to the
// display layer, so raw view turns it off with the rest.
import { HighlightStyle, syntaxHighlighting } from "@codemirror/language";
import { Compartment, EditorState } from "@codemirror/state";
import type { Extension } from "@codemirror/state";
import { tags as t } from "@lezer/highlight";
import { setViewOptions, viewOptions } from "./options";

// Markdown's own tags are styled by the display layer; these are code tokens
// only, avoiding the tags Markdown marks use (meta, atom) so marks stay quiet.
const codeStyle = HighlightStyle.define([
  { tag: [t.keyword, t.operatorKeyword, t.controlKeyword, t.definitionKeyword, t.moduleKeyword], color: "#7a3e6e" },
  { tag: [t.string, t.special(t.string), t.regexp], color: "#4f6b2f" },
  { tag: [t.number, t.bool, t.null], color: "#9a5b1f" },
  { tag: [t.comment, t.lineComment, t.blockComment], color: "#8f8a7e", fontStyle: "italic" },
  { tag: [t.typeName, t.className, t.namespace], color: "#2f5d73" },
  { tag: [t.function(t.variableName), t.function(t.propertyName)], color: "#4a668c" },
  { tag: [t.definition(t.variableName), t.propertyName, t.attributeName], color: "#3e3a33" },
  { tag: t.tagName, color: "#8a4b3a" },
  { tag: t.invalid, color: "#7c2320" },
]);

const slot = new Compartment();
const on = syntaxHighlighting(codeStyle);

/** The code highlighter, swapped out in the same transaction that turns raw view on. */
export function codeHighlighting(): Extension {
  return [
    slot.of(on),
    EditorState.transactionExtender.of((tr) => {
      const was = tr.startState.field(viewOptions, false)?.raw ?? false;
      let raw = was;
      for (const e of tr.effects) if (e.is(setViewOptions)) raw = e.value.raw ?? raw;
      return raw === was ? null : { effects: slot.reconfigure(raw ? [] : on) };
    }),
  ];
}
