// What a node shows: its display title, its badges in their fixed order, and
// the one-line preview and teaser cut from its body.
import type { DocNode } from "../bridge/types";
import { ROOT_ID } from "../doc/snapshot";
import { displayTitle } from "../doc/titles";
import type { TextKey } from "../i18n/zh";
import { plainLines } from "./plain";
import type { TreeIndex } from "./tree";

/** Ancestor titles (the root left out) joined by " › ": a target's detail line. */
export function ancestorPath(tree: TreeIndex, id: string): string {
  return tree
    .ancestors(id)
    .filter((a) => a !== ROOT_ID)
    .map((a) => {
      const n = tree.node(a);
      return n ? displayTitle(n) : a;
    })
    .join(" › ");
}

export type Badge =
  | { readonly kind: "aside" | "mark" | "but"; readonly text: TextKey }
  | { readonly kind: "epi"; readonly text: TextKey | null; readonly raw: string }
  | { readonly kind: "status"; readonly text: TextKey; readonly tip: TextKey }
  | { readonly kind: "materials"; readonly count: number; readonly live: boolean };

export interface AnchorCount {
  readonly count: number;
  readonly live: boolean;
}

const EPI: Readonly<Record<string, TextKey>> = {
  reliable: "epi.reliable",
  disputed: "epi.disputed",
  hypothesis: "epi.hypothesis",
};

export function statusBadge(node: DocNode): Badge | null {
  if (node.status === "done") return { kind: "status", text: "tree.status.done", tip: "tree.status.done.tip" };
  if (node.status === "fix") return { kind: "status", text: "tree.status.fix", tip: "tree.status.fix.tip" };
  const leaf = node.children.length === 0 && node.id !== ROOT_ID && node.role === undefined;
  if (leaf && node.body.trim() === "") return { kind: "status", text: "tree.status.empty", tip: "tree.status.empty.tip" };
  return null;
}

/** Badges in display order; `marked` is false in the columns view, which shows no mark badge. */
export function badgesOf(node: DocNode, marked: boolean, anchored: AnchorCount): Badge[] {
  const out: Badge[] = [];
  if (node.aside) out.push({ kind: "aside", text: "tree.aside" });
  if (marked) out.push({ kind: "mark", text: "tree.mark" });
  if (node.rel === "but") out.push({ kind: "but", text: "tree.rel.but" });
  if (node.epi) out.push({ kind: "epi", text: EPI[node.epi] ?? null, raw: node.epi });
  const status = statusBadge(node);
  if (status) out.push(status);
  if (anchored.count > 0) out.push({ kind: "materials", count: anchored.count, live: anchored.live });
  return out;
}

/** Cuts to `max` characters (code points, so no surrogate is split), then "…". */
export function cut(text: string, max: number): string {
  const chars = Array.from(text);
  return chars.length > max ? `${chars.slice(0, max).join("")}…` : text;
}

/** The first line a reader would see, drawn as words rather than Markdown. */
const firstWords = (body: string) => plainLines(firstLines(body, 40)).at(0) ?? "";

export const preview = (body: string) => cut(firstWords(body), 80);
export const teaser = (body: string) => cut(firstWords(body), 60);
export const focusedBody = (body: string) => cut(plainLines(firstLines(body, 60)).join("\n"), 600);

/** The body's first lines only: a long section's preview costs what it shows. */
function firstLines(body: string, n: number): string {
  let end = -1;
  for (let i = 0; i < n; i++) {
    end = body.indexOf("\n", end + 1);
    if (end < 0) return body;
  }
  return body.slice(0, end);
}
