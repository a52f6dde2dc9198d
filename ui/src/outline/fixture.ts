// Test documents written as indented outlines: two spaces per level, then
// "id" or "id key=value …" (role=inbox, aside, status=done, body=text…).
import type { DocNode, Snapshot } from "../bridge/types";
import { buildIndex, type DocIndex } from "../doc/snapshot";

export function outlineSnapshot(text: string, epoch = 1, rev = 1): Snapshot {
  const nodes: DocNode[] = [{ id: "root", level: 0, title: "", body: "", aside: false, render: null, children: [] }];
  const stack: DocNode[] = [nodes[0] as DocNode];
  const children = new Map<string, string[]>([["root", []]]);
  for (const raw of text.split("\n")) {
    if (raw.trim() === "") continue;
    const level = (raw.length - raw.trimStart().length) / 2 + 1;
    const [id, ...attrs] = raw.trim().split(" ") as [string, ...string[]];
    const fields: Record<string, string> = {};
    for (const a of attrs) {
      const eq = a.indexOf("=");
      if (eq < 0) fields[a] = "1";
      else fields[a.slice(0, eq)] = a.slice(eq + 1).replaceAll("_", " ").replaceAll("\\n", "\n");
    }
    stack.length = level;
    const parent = stack[level - 1] as DocNode;
    const node: DocNode = {
      id, level, title: fields.title ?? id, body: fields.body ?? "", aside: "aside" in fields, render: null,
      children: [], parent: parent.id,
      ...(fields.role ? { role: fields.role as "inbox" | "grave" } : {}),
      ...(fields.status ? { status: fields.status as "done" | "fix" } : {}),
      ...(fields.rel ? { rel: fields.rel } : {}),
      ...(fields.epi ? { epi: fields.epi } : {}),
    };
    children.get(parent.id)?.push(id);
    children.set(id, []);
    nodes.push(node);
    stack.push(node);
  }
  const linked = nodes.map((n) => ({ ...n, children: children.get(n.id) ?? [] }));
  return { path: "/d/论文.md", rootId: "root", epoch, rev, dirty: false, nodes: linked, edges: [] };
}

export function outlineIndex(text: string): DocIndex {
  return buildIndex(outlineSnapshot(text), null);
}

/** A wide, shallow document of about `n` sections, for measuring. */
export function bigOutline(n: number): string {
  const lines: string[] = [];
  for (let i = 0; lines.length < n; i++) {
    lines.push(`s${i} body=第${i}节的正文`);
    for (let j = 0; j < 9 && lines.length < n; j++) lines.push(`  s${i}_${j}`);
  }
  return lines.join("\n");
}
