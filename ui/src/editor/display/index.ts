// The writing editor's Markdown display layer and rich rendering, as one
// bundle of CodeMirror extensions. The host supplies what only the open
// document knows: the node map, its folder and the shell's file addresses.
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import type { Extension } from "@codemirror/state";
import { languages } from "@codemirror/language-data";
import { blockField } from "./blocks";
import { blockEntry } from "./entry";
import { codeHighlighting } from "./highlight";
import { viewOptions } from "./options";
import { focusDim, markdownDisplay, richInline } from "./plugins";
import { displayTheme } from "./theme";
import type { NodeMap } from "./rich-inline";
import type { WebPictures } from "./remote";

export { nodeMapChanged, setViewOptions, viewOptions } from "./options";
export type { NodeMap } from "./rich-inline";
export type { FocusView, ViewOptions } from "./options";
export { NO_WEB_PICTURES } from "./remote";
export { mountEditorStyles } from "./nonce";
export type { WebPictures } from "./remote";

export interface DisplayHost {
  /** node id → display title and body, for embed cards and link styles; changes on every snapshot */
  nodeMap(): NodeMap;
  /** the open document's folder (absolute path), or null */
  docFolder(): string | null;
  /** the shell's address for a local file, given an absolute path */
  assetUrl(path: string): string;
  /** whether web pictures show, and the back end that fetches them */
  readonly pictures?: WebPictures;
  /** calls `redraw` when the permission for web pictures changes; answers the way to stop */
  onPicturesChanged?(redraw: () => void): () => void;
}

/** Markdown language and highlighting, the display layer, rich rendering, focus view and the theme. */
export function displayExtensions(host: DisplayHost): Extension {
  const blocks = blockField(host);
  return [
    // markdownLanguage is the GitHub flavour: tables, strikethrough, autolinks.
    markdown({ base: markdownLanguage, codeLanguages: languages }),
    viewOptions,
    codeHighlighting(),
    markdownDisplay,
    richInline(() => host.nodeMap()),
    blocks,
    blockEntry(blocks),
    focusDim,
    displayTheme,
  ];
}
