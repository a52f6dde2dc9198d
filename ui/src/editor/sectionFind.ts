// Find and replace within the open section: CodeMirror's own search panel,
// its words from the text tables (re-read when the language changes), drawn
// in the page's paper look by find/find.css. A replacement is an ordinary editor
// change ("input.replace"): journalled as typing, undone by the editor's undo.
import { closeSearchPanel, findNext, findPrevious, openSearchPanel, search } from "@codemirror/search";
import { Compartment, EditorState, Prec, type Extension } from "@codemirror/state";
import { EditorView, keymap, ViewPlugin } from "@codemirror/view";
import { onLangChange, t } from "../i18n/active";
import type { TextKey } from "../i18n/zh";

/** CodeMirror's phrase → our text key. */
const PHRASES: Readonly<Record<string, TextKey>> = {
  Find: "find.cm.find",
  Replace: "find.cm.replace",
  next: "find.cm.next",
  previous: "find.cm.previous",
  all: "find.cm.all",
  "match case": "find.cm.matchCase",
  regexp: "find.cm.regexp",
  "by word": "find.cm.byWord",
  replace: "find.cm.replaceOne",
  "replace all": "find.cm.replaceAll",
  close: "find.cm.close",
  "current match": "find.cm.current",
  "on line": "find.cm.onLine",
  "replaced match on line $": "find.cm.replacedOne",
  "replaced $ matches": "find.cm.replacedAll",
};

export function sectionPhrases(): Record<string, string> {
  return Object.fromEntries(Object.entries(PHRASES).map(([phrase, key]) => [phrase, t(key)]));
}

const phrases = new Compartment();

const followLanguage = ViewPlugin.fromClass(
  class {
    private readonly stop: () => void;
    constructor(view: EditorView) {
      this.stop = onLangChange(() => view.dispatch({ effects: phrases.reconfigure(EditorState.phrases.of(sectionPhrases())) }));
    }
    destroy() {
      this.stop();
    }
  },
);

export function sectionFind(): Extension {
  return [
    phrases.of(EditorState.phrases.of(sectionPhrases())),
    followLanguage,
    search({ top: true }),
    // Ctrl+F only: CodeMirror names a shifted letter by the character alone, so a
    // plain "Mod-f" binding would also take Ctrl+Shift+F, the focus view's key.
    Prec.high(
      EditorView.domEventHandlers({
        keydown: (event, view) => {
          if (!isFindKey(event)) return false;
          event.preventDefault();
          return openSearchPanel(view);
        },
      }),
    ),
    keymap.of([
      { key: "Mod-f", run: openSearchPanel, scope: "search-panel" },
      { key: "F3", run: findNext, shift: findPrevious, scope: "editor search-panel", preventDefault: true },
      { key: "Escape", run: closeSearchPanel, scope: "editor search-panel" },
    ]),
  ];
}

const isFindKey = (e: KeyboardEvent) => (e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && e.key.toLowerCase() === "f";
