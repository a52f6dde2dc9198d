// Small snapshots for the document-state tests.
import type { DocNode, Snapshot } from "../bridge/types";

export function node(id: string, over: Partial<DocNode> = {}): DocNode {
  return { id, level: id === "root" ? 0 : 1, title: id, body: "", aside: false, render: null, children: [], ...(id === "root" ? {} : { parent: "root" }), ...over };
}

/** A root with the given children (level-1 leaves), at (epoch, rev). */
export function snap(epoch: number, rev: number, children: readonly DocNode[] = [], path = "/d/a.md"): Snapshot {
  const root = node("root", { children: children.map((c) => c.id) });
  return { path, rootId: "root", epoch, rev, dirty: false, nodes: [root, ...children], edges: [] };
}
