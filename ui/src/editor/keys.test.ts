// @vitest-environment happy-dom
import { javascript } from "@codemirror/lang-javascript";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { ensureSyntaxTree, LanguageDescription } from "@codemirror/language";
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { describe, expect, it } from "vitest";
import { editingKeys } from "./keys";

const CURSOR = "‸";
const languages = [LanguageDescription.of({ name: "javascript", alias: ["js"], support: javascript() })];

/** Runs the writing pane's binding for `key` on `doc` ("‸" marks the cursor); the text after it, or null when the key was left to others. */
function press(key: string, doc: string): string | null {
  const at = doc.indexOf(CURSOR);
  const text = doc.replace(CURSOR, "");
  const view = new EditorView({
    state: EditorState.create({ doc: text, selection: EditorSelection.cursor(at), extensions: markdown({ base: markdownLanguage, codeLanguages: languages }) }),
  });
  ensureSyntaxTree(view.state, text.length, 5000);
  const binding = editingKeys(() => false).find((b) => b.key === key);
  if (!binding?.run?.(view)) return null;
  const head = view.state.selection.main.head;
  const out = view.state.doc.toString();
  return out.slice(0, head) + CURSOR + out.slice(head);
}

describe("Enter after a closing fence", () => {
  it.each([
    ["code indentation stays in the code", "```js\nfunction f() {\n  return 1;\n  ```‸", "```js\nfunction f() {\n  return 1;\n```\n‸"],
    ["a closer at the margin", "```\n  x\n```‸", "```\n  x\n```\n‸"],
    ["a tilde fence", "Intro.\n\n~~~~\n    deep\n  ~~~~‸", "Intro.\n\n~~~~\n    deep\n~~~~\n‸"],
    ["a fence inside a list item keeps the item's indentation", "- item\n\n  ```\n  x\n  ```‸", "- item\n\n  ```\n  x\n  ```\n  ‸"],
  ])("%s", (_name, doc, want) => expect(press("Enter", doc)).toBe(want));

  it.each([
    ["inside the code", "```js\nif (a) {‸\n```"],
    ["on the opening fence", "```js‸\nx\n```"],
    ["in prose", "Text.‸"],
    ["mid-way along the closer", "```\nx\n``‸`"],
  ])("is left to the other keys %s", (_name, doc) => expect(press("Enter", doc)).toBeNull());
});

describe("Enter inside a diagram", () => {
  it.each([
    ["starts at the margin, not under the typed indent", "```mermaid\ngraph LR\n  A --> B‸\n```", "```mermaid\ngraph LR\n  A --> B\n‸\n```"],
    ["while the closer is still to be typed", "```d2\n  a -> b‸", "```d2\n  a -> b\n‸"],
    ["after the opener", "```mermaid‸", "```mermaid\n‸"],
    ["inside a list item at the item's indentation", "- item\n\n  ```mermaid\n    A --> B‸", "- item\n\n  ```mermaid\n    A --> B\n  ‸"],
  ])("%s", (_name, doc, want) => expect(press("Enter", doc)).toBe(want));

  it.each([
    ["code in a language", "```js\n  x‸\n```"],
    ["in front of the opener's info", "```mer‸maid\n```"],
  ])("is left to the other keys for %s", (_name, doc) => expect(press("Enter", doc)).toBeNull());
});

describe("Backspace in leading blanks", () => {
  it.each([
    ["prose deletes one blank", "Para.\n\n  ‸text", "Para.\n\n ‸text"],
    ["a blank line of blanks", "Para.\n   ‸", "Para.\n  ‸"],
    ["a tab counts as one", "Para.\n\n\t‸x", "Para.\n\n‸x"],
  ])("%s", (_name, doc, want) => expect(press("Backspace", doc)).toBe(want));

  it.each([
    ["in fenced code", "```\n    ‸x\n```"],
    ["in a list item", "- a\n\n  ‸b"],
    ["in a quote", "> a\n>   ‸b"],
    ["after text", "word ‸"],
    ["at the line start", "a\n‸b"],
  ])("is left to the other keys %s", (_name, doc) => expect(press("Backspace", doc)).toBeNull());
});
