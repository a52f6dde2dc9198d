// Small graphs for the graph's tests: trees written as nested lists, so a
// fixture reads like the outline it stands for.
import type { Edge } from "../bridge/types";
import type { GraphNode } from "./layout";

export type Outline = readonly (string | readonly [string, Outline])[];

/** Nodes in document order under "root"; a `[title, children]` pair nests. */
export function tree(outline: Outline, rootTitle = "root"): GraphNode[] {
  const out: GraphNode[] = [];
  const add = (id: string, parent: string | undefined, kids: Outline): void => {
    const children = kids.map((k) => (typeof k === "string" ? k : k[0]));
    out.push({ id, ...(parent !== undefined ? { parent } : {}), children, title: id === "root" ? rootTitle : id, aside: false, status: null });
    for (const k of kids) add(typeof k === "string" ? k : k[0], id, typeof k === "string" ? [] : k[1]);
  };
  add("root", undefined, outline);
  return out;
}

export const link = (from: string, to: string, over: Partial<Edge> = {}): Edge => ({ from, to, kind: "ref", dangling: false, ...over });
