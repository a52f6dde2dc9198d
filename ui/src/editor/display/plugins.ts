// The view plugins: each rebuilds its decorations for the visible ranges
// only, and only when the text, the viewport, the selection, the parse or
// this folder's settings changed. A failed build drops that layer for the
// update rather than the editor.
import { syntaxTree } from "@codemirror/language";
import type { Range } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin } from "@codemirror/view";
import type { DecorationSet, ViewUpdate } from "@codemirror/view";
import { focusDecorations } from "./focus";
import { displayDecorations } from "./markdown";
import { touchesDisplay, viewOptions } from "./options";
import { richInlineDecorations } from "./rich-inline";
import type { NodeMap } from "./rich-inline";

function needsRebuild(u: ViewUpdate): boolean {
  return (
    u.docChanged ||
    u.viewportChanged ||
    u.selectionSet ||
    u.transactions.some(touchesDisplay) ||
    syntaxTree(u.state) !== syntaxTree(u.startState)
  );
}

function layer(name: string, build: (view: EditorView) => Range<Decoration>[]) {
  const safe = (view: EditorView): DecorationSet => {
    try {
      return Decoration.set(build(view), true);
    } catch (err) {
      console.error(`${name} failed`, err);
      return Decoration.none;
    }
  };
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = safe(view);
      }
      update(u: ViewUpdate) {
        if (needsRebuild(u)) this.decorations = safe(u.view);
      }
    },
    { decorations: (v) => v.decorations },
  );
}

export const markdownDisplay = layer("markdown display", (view) =>
  view.state.field(viewOptions).raw ? [] : displayDecorations(view.state, view.visibleRanges),
);

export function richInline(nodes: () => NodeMap) {
  return layer("rich rendering", (view) => richInlineDecorations(view.state, view.visibleRanges, nodes()));
}

const focusText = layer("focus view", (view) => {
  const { focus } = view.state.field(viewOptions);
  return focusDecorations(view.state.doc, view.state.selection.main.head, focus, view.visibleRanges);
});

// Drawn blocks are not text a mark can dim; the theme dims them by this class.
const focusClass = EditorView.editorAttributes.compute([viewOptions], (state): Record<string, string> =>
  state.field(viewOptions).focus === "off" ? {} : { class: "cm-focus-on" },
);

export const focusDim = [focusText, focusClass];
