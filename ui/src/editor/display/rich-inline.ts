// Rich rendering inside the lines, shown in raw view too: footnotes with
// their brackets hidden, "TK(…)" placeholders, node links styled by kind.
import { syntaxTree } from "@codemirror/language";
import type { EditorState, Range } from "@codemirror/state";
import { Decoration } from "@codemirror/view";
import type { SyntaxNode } from "@lezer/common";
import { parseNodeAddress } from "../text/links";
import { lineClass, mark } from "./markdown";
import { footnotes, placeholders, startsFootnoteGroup } from "./textmarks";
import { activeLines, touches } from "./touch";
import type { Span } from "./touch";

/** Display titles and bodies by id; only looked up, so a view over the index serves as well as a Map. */
export interface NodeMap {
  get(id: string): { readonly title: string; readonly body: string } | undefined;
}

const hidden = Decoration.replace({});
const CODE = new Set(["FencedCode", "CodeBlock", "InlineCode", "HTMLBlock", "CommentBlock", "CodeText"]);
// Footnote-like lines are only worth checking for a leading "[^".
const DEF_START = "[^";

export function richInlineDecorations(state: EditorState, ranges: readonly Span[], nodes: NodeMap): Range<Decoration>[] {
  const out: Range<Decoration>[] = [];
  const active = activeLines(state);
  const tree = syntaxTree(state);
  const inCode = (pos: number) => {
    for (let n: SyntaxNode | null = tree.resolveInner(pos, 1); n; n = n.parent) if (CODE.has(n.name)) return true;
    return false;
  };
  const defAt = (n: number) => n >= 1 && n <= state.doc.lines && state.doc.line(n).text.startsWith(DEF_START) && footnotes(state.doc.line(n).text)[0]?.definition === true;

  for (const range of ranges) {
    for (let pos = range.from; pos <= range.to; ) {
      const line = state.doc.lineAt(pos);
      pos = line.to + 1;
      const text = line.text;
      for (const f of text.includes(DEF_START) ? footnotes(text) : []) {
        const from = line.from + f.from;
        const to = line.from + f.to;
        if (inCode(from)) continue;
        if (f.definition) {
          const group = startsFootnoteGroup(line.number, defAt) ? " cm-fn-group" : "";
          out.push(lineClass(`cm-fn-def${group}`).range(line.from));
        }
        out.push(mark(f.definition ? "cm-fn-label" : "cm-fn-ref").range(from + 2, to - 1));
        const keep = f.definition ? null : keptWith(text, f.from);
        if (keep !== null) out.push(mark("cm-fn-keep").range(line.from + keep, to));
        if (!touches(active, from, to)) {
          out.push(hidden.range(from, from + 2), hidden.range(to - 1, to));
        } else {
          out.push(mark("cm-md-mark").range(from, from + 2), mark("cm-md-mark").range(to - 1, to));
        }
      }
      for (const p of text.includes("TK(") ? placeholders(text) : []) {
        if (!inCode(line.from + p.from)) out.push(mark("cm-tk").range(line.from + p.from, line.from + p.to));
      }
    }
    tree.iterate({
      from: range.from,
      to: range.to,
      enter: (n) => {
        if (CODE.has(n.name)) return false;
        if (n.name !== "Link" && n.name !== "Image") return true;
        const url = n.node.getChild("URL");
        const target = url ? parseNodeAddress(state.doc.sliceString(url.from, url.to)) : null;
        if (target) out.push(nodeLinkMark(n.name === "Image", target, nodes).range(n.from, n.to));
        return true;
      },
    });
  }
  return out;
}

/**
 * Where the character before a reference starts, so the marker never wraps
 * onto a line of its own (after "。" a line may break anywhere); null at the
 * line's start or after white space, where a break is the writer's own.
 */
function keptWith(text: string, at: number): number | null {
  if (at === 0) return null;
  const low = text.charCodeAt(at - 1);
  const start = low >= 0xdc00 && low <= 0xdfff && at >= 2 ? at - 2 : at - 1;
  return /\s/.test(text.slice(start, at)) ? null : start;
}

export function nodeLinkClass(embed: boolean, rel: string | null): string {
  if (embed) return "cm-vx-link cm-vx-link-embed";
  if (rel === "sup" || rel === "but") return `cm-vx-link cm-vx-link-${rel}`;
  return "cm-vx-link cm-vx-link-ref";
}

export function lookupNode(nodes: NodeMap, id: string): { readonly title: string; readonly body: string } | undefined {
  return nodes.get(id) ?? nodes.get(id.toUpperCase());
}

function nodeLinkMark(embed: boolean, target: { id: string; rel: string | null }, nodes: NodeMap): Decoration {
  const node = lookupNode(nodes, target.id);
  const cls = nodeLinkClass(embed, target.rel) + (node ? "" : " cm-vx-link-dangling");
  return Decoration.mark({ class: cls, attributes: node ? { title: node.title } : {} });
}
