// Ctrl+click in the body: a link to a node opens that node, a web or mail
// address opens in the browser, a TK(…) placeholder is left alone.
import { syntaxTree } from "@codemirror/language";
import type { Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { parseNodeAddress, webAddress } from "./text/links";

export interface ClickHost {
  hasNode(id: string): boolean;
  openNode(id: string): void;
  dangling(): void;
  openUrl(url: string): void;
  openPalette(): void;
}

const TK = /TK\([^)\n]*\)/g;

function onPlaceholder(line: string, offset: number): boolean {
  for (const m of line.matchAll(TK)) if (offset >= m.index && offset <= m.index + m[0].length) return true;
  return false;
}

/** The address of the link or image whose syntax covers `pos`, if any. */
export function addressAt(view: EditorView, pos: number): string | null {
  for (let node: ReturnType<typeof syntaxTree>["topNode"] | null = syntaxTree(view.state).resolveInner(pos, 1); node; node = node.parent) {
    if (node.name === "Link" || node.name === "Image") {
      const url = node.getChild("URL");
      return url ? view.state.sliceDoc(url.from, url.to) : null;
    }
    if (node.name === "URL" || node.name === "Autolink") {
      const text = view.state.sliceDoc(node.from, node.to);
      return text.replace(/^<|>$/g, "");
    }
  }
  return null;
}

export function clickExtension(host: ClickHost): Extension {
  return EditorView.domEventHandlers({
    mousedown(e, view) {
      if (!(e.ctrlKey || e.metaKey) || e.button !== 0) return false;
      const pos = view.posAtCoords({ x: e.clientX, y: e.clientY });
      if (pos === null) return false;
      const line = view.state.doc.lineAt(pos);
      // A placeholder's handler has nothing to do in the writing pane.
      if (onPlaceholder(line.text, pos - line.from)) return true;
      const address = addressAt(view, pos);
      if (address === null) return false;
      const target = parseNodeAddress(address);
      if (target) {
        e.preventDefault();
        if (host.hasNode(target.id)) host.openNode(target.id);
        else host.dangling();
        return true;
      }
      if (webAddress(address)) {
        e.preventDefault();
        host.openUrl(address);
        return true;
      }
      return false;
    },
  });
}
