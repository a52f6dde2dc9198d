// Rich rendering that takes room of its own: pictures and embed cards below
// their lines, tables and diagrams in place of their source. Block widgets
// must come from state, so this is a StateField; the syntax tree is walked
// only when it changes, node by node through a cache, and the walk skips
// everything that cannot hold them.
import { syntaxTree } from "@codemirror/language";
import { StateField } from "@codemirror/state";
import type { EditorState, Range, Transaction } from "@codemirror/state";
import { Decoration, EditorView } from "@codemirror/view";
import type { DecorationSet } from "@codemirror/view";
import type { SyntaxNode, Tree } from "@lezer/common";
import { parseNodeAddress } from "../text/links";
import { resolveImage } from "./address";
import { isDiagramSyntax } from "./diagram";
import type { DiagramSyntax } from "./diagram";
import { DiagramWidget } from "./diagram-widget";
import { touchesDisplay } from "./options";
import { lookupNode } from "./rich-inline";
import type { NodeMap } from "./rich-inline";
import { parseTable } from "./table";
import { TableWidget } from "./table-widget";
import { selectionSpans, touches } from "./touch";
import { isWebAddress, NO_WEB_PICTURES } from "./remote";
import type { WebPictures } from "./remote";
import { EmbedCardWidget, ImageWidget } from "./widgets";

export type Block =
  | { readonly kind: "image"; readonly from: number; readonly to: number; readonly alt: string; readonly address: string }
  | { readonly kind: "diagram"; readonly from: number; readonly to: number; readonly syntax: DiagramSyntax; readonly code: string }
  | { readonly kind: "table"; readonly from: number; readonly to: number };

export interface BlockHost {
  nodeMap(): NodeMap;
  docFolder(): string | null;
  assetUrl(path: string): string;
  /** web pictures: shown only when the open document allows them; none without */
  readonly pictures?: WebPictures;
}

// Containers whose children may hold images, tables or fences.
const DESCEND = new Set([
  "Document", "Blockquote", "BulletList", "OrderedList", "ListItem", "Paragraph",
  "Link", "Emphasis", "StrongEmphasis", "Strikethrough",
  "ATXHeading1", "ATXHeading2", "ATXHeading3", "ATXHeading4", "ATXHeading5", "ATXHeading6",
  "SetextHeading1", "SetextHeading2",
]);
const CARD_BODY_LIMIT = 1200;

// Blocks found in a top-level node, relative to its start, by the node's tree.
// An edit re-parses only what it touched and the other nodes keep their tree
// objects, so a rescan after a keystroke reads one or two nodes.
const scanned = new WeakMap<Tree, readonly Block[]>();

/** Images, diagram fences and tables in the top-level nodes overlapping [from, to]. */
export function scanBlocks(state: EditorState, from = 0, to = state.doc.length): Block[] {
  const found: Block[] = [];
  const top = syntaxTree(state).cursor();
  if (!top.firstChild()) return found;
  do {
    if (top.to < from) continue;
    if (top.from > to) break;
    const tree = top.tree;
    let rel = tree ? scanned.get(tree) : undefined;
    if (!rel) {
      const start = top.from;
      rel = scanNode(state, top.node).map((b) => shift(b, -start));
      if (tree) scanned.set(tree, rel);
    }
    for (const b of rel) found.push(shift(b, top.from));
  } while (top.nextSibling());
  return found;
}

function shift(b: Block, by: number): Block {
  return { ...b, from: b.from + by, to: b.to + by };
}

function scanNode(state: EditorState, node: SyntaxNode): Block[] {
  const found: Block[] = [];
  const doc = state.doc;
  const visit = (n: SyntaxNode): void => {
    switch (n.name) {
      case "Image": {
        const url = n.getChild("URL");
        const close = n.getChildren("LinkMark")[1];
        if (url && close) found.push({ kind: "image", from: n.from, to: n.to, alt: doc.sliceString(n.from + 2, close.from), address: doc.sliceString(url.from, url.to) });
        return;
      }
      case "FencedCode": {
        const info = n.getChild("CodeInfo");
        const syntax = info ? (doc.sliceString(info.from, info.to).trim().split(/\s/)[0] ?? "") : "";
        if (!isDiagramSyntax(syntax) || n.getChildren("CodeMark").length < 2) return;
        const codeFrom = doc.lineAt(n.from).to + 1;
        const codeTo = doc.lineAt(n.to).from - 1;
        const code = codeFrom <= codeTo ? doc.sliceString(codeFrom, codeTo) : "";
        if (code.trim() !== "") found.push({ kind: "diagram", from: n.from, to: n.to, syntax, code });
        return;
      }
      case "Table":
        if (n.parent?.name === "Document") found.push({ kind: "table", from: n.from, to: n.to });
        return;
      default:
        if (DESCEND.has(n.name)) for (let c = n.firstChild; c; c = c.nextSibling) visit(c);
    }
  };
  visit(node);
  return found;
}

/** The block decorations for `blocks` under the current selection. */
export function blockDecorations(state: EditorState, blocks: readonly Block[], host: BlockHost): DecorationSet {
  const out: Range<Decoration>[] = [];
  const sel = selectionSpans(state);
  const doc = state.doc;
  const nodes = host.nodeMap();
  for (const b of blocks) {
    const first = doc.lineAt(b.from);
    const last = doc.lineAt(b.to);
    const touched = touches(sel, b.from, b.to);
    switch (b.kind) {
      case "image": {
        const target = parseNodeAddress(b.address.trim());
        if (target) {
          if (touched) break;
          const node = lookupNode(nodes, target.id);
          const card = { id: target.id, title: node ? node.title : null, body: (node?.body ?? "").trim().slice(0, CARD_BODY_LIMIT) };
          const back = last.to - Math.min(b.from + 2, b.to);
          out.push(Decoration.widget({ widget: new EmbedCardWidget(card, back), block: true, side: 1 }).range(last.to));
          break;
        }
        const src = resolveImage(b.address, host.docFolder());
        if (!src) break;
        const url = src.kind === "url" ? src.url : host.assetUrl(src.path);
        const web = src.kind === "url" && isWebAddress(url) ? (host.pictures ?? NO_WEB_PICTURES) : null;
        out.push(Decoration.widget({ widget: new ImageWidget(url, b.alt, web), block: true, side: 1 }).range(last.to));
        break;
      }
      case "diagram":
        if (touched) {
          out.push(Decoration.widget({ widget: new DiagramWidget(b.syntax, b.code, null, host.pictures), block: true, side: 1 }).range(last.to));
        } else {
          // A click lands on the first line of code.
          const widget = new DiagramWidget(b.syntax, b.code, first.length + 1, host.pictures);
          out.push(Decoration.replace({ widget, block: true }).range(first.from, last.to));
        }
        break;
      case "table": {
        if (touched) break;
        const source = doc.sliceString(first.from, last.to);
        const table = parseTable(source);
        if (table) out.push(Decoration.replace({ widget: new TableWidget(source, table), block: true }).range(first.from, last.to));
        break;
      }
    }
  }
  return Decoration.set(out, true);
}

interface BlockState {
  readonly blocks: readonly Block[];
  readonly decorations: DecorationSet;
}

/** Blocks after a change: a fresh scan of the parsed part, the old ones mapped beyond it. */
function rescan(tr: Transaction, old: readonly Block[]): Block[] {
  const parsed = syntaxTree(tr.state).length;
  const fresh = scanBlocks(tr.state, 0, parsed);
  for (const b of old) {
    const from = tr.changes.mapPos(b.from, 1);
    const to = tr.changes.mapPos(b.to, -1);
    if (from >= parsed && to > from && !tr.changes.touchesRange(b.from, b.to)) fresh.push({ ...b, from, to });
  }
  return fresh;
}

export function blockField(host: BlockHost): StateField<BlockState> {
  const build = (state: EditorState, blocks: readonly Block[]): DecorationSet => {
    try {
      return blockDecorations(state, blocks, host);
    } catch (err) {
      console.error("rich rendering failed", err);
      return Decoration.none;
    }
  };
  return StateField.define<BlockState>({
    create(state) {
      const blocks = scanBlocks(state, 0, syntaxTree(state).length);
      return { blocks, decorations: build(state, blocks) };
    },
    update(value, tr) {
      const treeChanged = syntaxTree(tr.state) !== syntaxTree(tr.startState);
      if (!tr.docChanged && !treeChanged && !tr.selection && !touchesDisplay(tr)) return value;
      let blocks: readonly Block[];
      try {
        blocks = tr.docChanged || treeChanged ? rescan(tr, value.blocks) : value.blocks;
      } catch (err) {
        console.error("rich rendering failed", err);
        return { blocks: [], decorations: Decoration.none };
      }
      return { blocks, decorations: build(tr.state, blocks) };
    },
    provide: (f) => EditorView.decorations.from(f, (v) => v.decorations),
  });
}
