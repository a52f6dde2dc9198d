// The Markdown display layer: marks hidden and constructs styled, built only
// for the given (visible) ranges from the syntax tree. Whatever shares a line
// with the selection stays raw so the writer edits what is really there.
import { syntaxTree } from "@codemirror/language";
import type { EditorState, Range } from "@codemirror/state";
import { Decoration } from "@codemirror/view";
import type { SyntaxNode, SyntaxNodeRef } from "@lezer/common";
import { parseNodeAddress } from "../text/links";
import { isAttribution } from "./textmarks";
import { activeLines, touches } from "./touch";
import type { Span } from "./touch";
import { BulletWidget, RuleWidget } from "./widgets";

const hidden = Decoration.replace({});
const bullet = Decoration.replace({ widget: new BulletWidget() });
const rule = Decoration.replace({ widget: new RuleWidget() });
const markCache = new Map<string, Decoration>();
const lineCache = new Map<string, Decoration>();

export function mark(cls: string): Decoration {
  let d = markCache.get(cls);
  if (!d) markCache.set(cls, (d = Decoration.mark({ class: cls })));
  return d;
}

export function lineClass(cls: string): Decoration {
  let d = lineCache.get(cls);
  if (!d) lineCache.set(cls, (d = Decoration.line({ class: cls })));
  return d;
}

const INLINE_STYLE: Record<string, string> = {
  Emphasis: "cm-md-em",
  StrongEmphasis: "cm-md-strong",
  Strikethrough: "cm-md-strike",
  InlineCode: "cm-md-code",
};
const SPAN_MARKS = new Set(["EmphasisMark", "StrikethroughMark"]);
const SKIPPED = new Set(["HTMLBlock", "CommentBlock", "LinkReference", "Table"]);

/** Display decorations for `ranges`; unsorted, for Decoration.set(…, true). */
export function displayDecorations(state: EditorState, ranges: readonly Span[]): Range<Decoration>[] {
  const out: Range<Decoration>[] = [];
  const active = activeLines(state);
  const doc = state.doc;
  const isActive = (from: number, to: number) => touches(active, from, to);
  // A plugin may not hide a line break, so a construct broken over lines keeps its syntax.
  const oneLine = (from: number, to: number) => doc.lineAt(from).number === doc.lineAt(to).number;
  const isNodeAddress = (from: number, to: number) => parseNodeAddress(doc.sliceString(from, to)) !== null;

  // Line decorations for the lines of [from, to] that lie inside the visible range.
  const eachLine = (from: number, to: number, clip: Span, f: (l: { from: number; to: number; text: string; first: boolean; last: boolean }) => void) => {
    let pos = Math.max(from, clip.from);
    const end = Math.min(to, clip.to);
    while (pos <= end) {
      const line = doc.lineAt(pos);
      f({ from: line.from, to: line.to, text: line.text, first: line.from <= from, last: line.to >= to });
      pos = line.to + 1;
    }
  };

  for (const range of ranges) {
    syntaxTree(state).iterate({
      from: range.from,
      to: range.to,
      enter: (n) => {
        const name = n.name;
        if (SKIPPED.has(name)) {
          if (name === "Table") eachLine(n.from, n.to, range, (l) => out.push(lineClass("cm-md-tablesrc").range(l.from)));
          return false;
        }
        const heading = /^(?:ATX|Setext)Heading(\d)$/.exec(name);
        if (heading) {
          const cls = `cm-md-h${Math.min(Number(heading[1]), 4)}`;
          const textEnd = name.startsWith("Setext") ? doc.lineAt(n.to).from - 1 : n.to;
          eachLine(n.from, textEnd, range, (l) => out.push(lineClass(cls).range(l.from)));
          return true;
        }
        switch (name) {
          case "HeaderMark":
            headerMark(n, doc.sliceString(n.from, doc.lineAt(n.from).to), isActive, out);
            return false;
          case "Blockquote":
            if (!insideQuote(n.node)) {
              eachLine(n.from, n.to, range, (l) => {
                const cls = ["cm-md-quote"];
                if (l.first) cls.push("cm-md-quote-first");
                if (l.last) cls.push("cm-md-quote-last");
                if (isAttribution(l.text)) cls.push("cm-md-quote-attr");
                out.push(lineClass(cls.join(" ")).range(l.from));
              });
            }
            return true;
          case "QuoteMark": {
            if (isActive(n.from, n.to)) return false;
            const spaced = doc.sliceString(n.to, n.to + 1) === " " ? 1 : 0;
            out.push(hidden.range(n.from, n.to + spaced));
            return false;
          }
          case "ListMark":
            listMark(n, doc.sliceString(n.from, n.to), isActive(n.from, n.to), out);
            return false;
          case "HorizontalRule":
            out.push(isActive(n.from, n.to) ? mark("cm-md-mark").range(n.from, n.to) : rule.range(n.from, n.to));
            return false;
          case "FencedCode":
          case "CodeBlock":
            codeBlock(n.node, range, eachLine, out);
            return false;
          case "Link":
          case "Image":
            return link(n.node, doc.sliceString(n.from, Math.min(n.to, n.from + 2)), isActive(n.from, n.to), oneLine, isNodeAddress, out);
          case "URL": {
            // Addresses of inline links are handled with their link; these are bare or autolinks.
            const parent = n.node.parent?.name;
            if (parent !== "Link" && parent !== "Image") out.push(mark("cm-md-url").range(n.from, n.to));
            return false;
          }
        }
        const style = INLINE_STYLE[name];
        if (style) {
          if (n.from < n.to) out.push(mark(style).range(n.from, n.to));
          return true;
        }
        if (SPAN_MARKS.has(name) || (name === "CodeMark" && n.node.parent?.name === "InlineCode")) {
          const span = n.node.parent;
          if (span && !isActive(span.from, span.to)) out.push(hidden.range(n.from, n.to));
          else out.push(mark("cm-md-mark").range(n.from, n.to));
          return false;
        }
        return true;
      },
    });
  }
  return out;
}

function insideQuote(node: SyntaxNode): boolean {
  for (let p = node.parent; p; p = p.parent) if (p.name === "Blockquote") return true;
  return false;
}

/** "#" marks of an ATX heading with the space after an opening mark (or before a closing one). */
function headerMark(n: SyntaxNodeRef, restOfLine: string, isActive: (f: number, t: number) => boolean, out: Range<Decoration>[]): void {
  const parent = n.node.parent;
  if (!parent || parent.name.startsWith("Setext")) {
    out.push(mark("cm-md-mark").range(n.from, n.to));
    return;
  }
  if (isActive(n.from, n.to)) {
    out.push(mark("cm-md-mark").range(n.from, n.to));
    return;
  }
  if (n.from === parent.from) {
    const spaces = /^#+([ \t]*)/.exec(restOfLine)?.[1]?.length ?? 0;
    out.push(hidden.range(n.from, n.to + spaces));
  } else {
    out.push(hidden.range(n.from, n.to)); // the closing run; its leading space stays as trailing space
  }
}

function listMark(n: SyntaxNodeRef, text: string, active: boolean, out: Range<Decoration>[]): void {
  const bulleted = n.node.parent?.parent?.name === "BulletList" && (text === "-" || text === "*" || text === "+");
  out.push(bulleted && !active ? bullet.range(n.from, n.to) : mark("cm-md-listmark").range(n.from, n.to));
}

type EachLine = (from: number, to: number, clip: Span, f: (l: { from: number; first: boolean; last: boolean }) => void) => void;

function codeBlock(node: SyntaxNode, range: Span, eachLine: EachLine, out: Range<Decoration>[]): void {
  eachLine(node.from, node.to, range, (l) => {
    const cls = ["cm-md-codeblock"];
    if (l.first) cls.push("cm-md-codeblock-first");
    if (l.last) cls.push("cm-md-codeblock-last");
    out.push(lineClass(cls.join(" ")).range(l.from));
  });
  for (let c = node.firstChild; c; c = c.nextSibling) {
    if (c.name === "CodeMark" || c.name === "CodeInfo") out.push(mark("cm-md-fence").range(c.from, c.to));
  }
}

/**
 * An inline link or image: text styled, syntax hidden unless touched. Footnote
 * references and reference-style links are left to others or shown as typed.
 */
function link(
  node: SyntaxNode,
  start: string,
  active: boolean,
  oneLine: (from: number, to: number) => boolean,
  isNodeAddress: (from: number, to: number) => boolean,
  out: Range<Decoration>[],
): boolean {
  if (start === "[^") return false;
  const marks: SyntaxNode[] = [];
  for (let c = node.firstChild; c; c = c.nextSibling) {
    if (c.name === "LinkMark" || c.name === "URL" || c.name === "LinkTitle") marks.push(c);
  }
  const [open, close, paren] = marks;
  // Only inline links "[text](address)": "(" directly after "]".
  if (!open || !close || paren?.name !== "LinkMark" || paren.from !== close.to) return true;
  // Links between nodes get their style, by kind, from the rich layer.
  const url = marks.find((m) => m.name === "URL");
  const styled = !(url && isNodeAddress(url.from, url.to));
  if (styled && open.to < close.from) out.push(mark(node.name === "Image" ? "cm-md-image-alt" : "cm-md-link").range(open.to, close.from));
  if (active) {
    for (const m of marks) out.push(mark(m.name === "URL" ? "cm-md-url" : "cm-md-mark").range(m.from, m.to));
  } else if (oneLine(close.from, node.to)) {
    out.push(hidden.range(open.from, open.to));
    out.push(hidden.range(close.from, node.to));
  }
  return true;
}
