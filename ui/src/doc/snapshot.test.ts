import { describe, expect, it } from "vitest";
import type { ChangeSet, DocNode, Edge, Snapshot } from "../bridge/types";
import { applyChanges, buildIndex, firstFocus, isInSubtree, isNewer, withBody } from "./snapshot";
import { node, snap } from "./testdoc";

describe("which snapshot wins", () => {
  it.each([
    ["nothing installed", null, [1, 1], true],
    ["older rev, same epoch", [6, 10], [6, 9], false],
    ["same rev", [6, 10], [6, 10], true],
    ["newer rev", [6, 10], [6, 11], true],
    ["newer epoch, lower rev", [6, 10], [7, 2], true],
    ["older epoch, higher rev", [6, 10], [5, 99], false],
  ] as const)("%s", (_name, cur, next, want) => {
    const current = cur ? snap(cur[0], cur[1]) : null;
    expect(isNewer(current, snap(next[0], next[1]))).toBe(want);
  });
});

describe("installing keeps unchanged node objects", () => {
  const a = node("A", { body: "one" });
  const b = node("B", { body: "two" });
  const first = buildIndex(snap(1, 1, [a, b]), null);

  it("reuses every object of an identical snapshot, the node list included", () => {
    const again = buildIndex(snap(1, 2, [node("A", { body: "one" }), node("B", { body: "two" })]), first);
    expect(again.byId.get("A")).toBe(first.byId.get("A"));
    expect(again.snapshot.nodes).toBe(first.snapshot.nodes);
    expect(again.snapshot.rev).toBe(2);
  });

  it("replaces only the nodes that changed", () => {
    const next = buildIndex(snap(1, 2, [node("A", { body: "one!" }), node("B", { body: "two" })]), first);
    expect(next.byId.get("A")).not.toBe(first.byId.get("A"));
    expect(next.byId.get("B")).toBe(first.byId.get("B"));
    expect(next.order).toEqual(["root", "A", "B"]);
  });

  it("notices changed children and flags", () => {
    const moved = buildIndex(snap(1, 2, [node("B", { body: "two" }), node("A", { body: "one", aside: true })]), first);
    expect(moved.byId.get("root")).not.toBe(first.byId.get("root"));
    expect(moved.byId.get("A")).not.toBe(first.byId.get("A"));
  });
});

describe("tree helpers", () => {
  const base = snap(1, 1, [node("A", { children: ["C"] }), node("B")]);
  const idx = buildIndex({ ...base, nodes: [...base.nodes, node("C", { parent: "A", level: 2 })] }, null);

  it("knows subtrees", () => {
    expect(isInSubtree(idx, "C", "A")).toBe(true);
    expect(isInSubtree(idx, "A", "A")).toBe(true);
    expect(isInSubtree(idx, "B", "A")).toBe(false);
    expect(isInSubtree(idx, "gone", "root")).toBe(false);
  });

  it("focuses the root's first child, or the root of an empty document", () => {
    expect(firstFocus(idx)).toBe("A");
    expect(firstFocus(buildIndex(snap(1, 1), null))).toBe("root");
  });

  it("writes a body into the local copy without touching other nodes", () => {
    const next = withBody(idx, "B", "new");
    expect(next.byId.get("B")?.body).toBe("new");
    expect(next.byId.get("A")).toBe(idx.byId.get("A"));
    expect(withBody(idx, "B", "")).toBe(idx);
  });
});

describe("installing a change set gives the tree its whole snapshot gives", () => {
  const link = (from: string, to: string): Edge => ({ from, to, kind: "ref", dangling: false });
  const a = node("A", { body: "one [b](vx://B)", children: ["C"] });
  const b = node("B", { body: "two" });
  const c = node("C", { body: "three", parent: "A", level: 2 });
  const held: Snapshot = { ...snap(1, 5, [a, b]), nodes: [node("root", { children: ["A", "B"] }), a, c, b], edges: [link("A", "B")] };
  const whole = (rev: number, nodes: DocNode[], edges: Edge[]): Snapshot => ({ ...held, rev, dirty: true, nodes, edges });
  const changes = (over: Partial<ChangeSet>): ChangeSet => ({
    path: held.path, rootId: "root", epoch: 1, rev: 6, dirty: true, base: 5,
    nodes: [], removed: [], structure: false, edgeFrom: [], edges: [], ...over,
  });
  const rootOf = (...children: string[]) => node("root", { children });
  const b2 = node("B", { body: "two, and [a](vx://A)" });
  const d = node("D", { body: "four", parent: "B", level: 2 });
  const bWithD = node("B", { body: "two", children: ["D"] });

  it.each([
    ["a changed body with a new link", changes({ nodes: [b2], edgeFrom: ["B"], edges: [link("B", "A")] }),
      whole(6, [held.nodes[0]!, a, c, b2], [link("A", "B"), link("B", "A")]), ["root", "A", "C"]],
    ["an added child", changes({ nodes: [bWithD, d], structure: true }),
      whole(6, [held.nodes[0]!, a, c, bWithD, d], [link("A", "B")]), ["root", "A", "C"]],
    ["a removed subtree and the link left dangling", changes({
      nodes: [rootOf("A")], removed: ["B"], structure: true, edgeFrom: ["A"], edges: [{ ...link("A", "B"), dangling: true }] }),
      whole(6, [rootOf("A"), a, c], [{ ...link("A", "B"), dangling: true }]), ["A", "C"]],
    ["reordered siblings", changes({ nodes: [rootOf("B", "A")], structure: true }),
      whole(6, [rootOf("B", "A"), b, a, c], [link("A", "B")]), ["A", "B", "C"]],
  ] as const)("%s", (_name, set, expected, kept) => {
    const prev = buildIndex(held, null);
    const next = applyChanges(prev, set);
    expect(next?.snapshot).toEqual(buildIndex(expected, null).snapshot);
    expect(next?.order).toEqual(expected.nodes.map((n) => n.id));
    for (const id of kept) expect(next?.byId.get(id)).toBe(prev.byId.get(id));
  });

  it.each([
    ["an older base", { base: 4 }],
    ["a newer base", { base: 6, rev: 7 }],
    ["another epoch", { epoch: 2 }],
    ["another document", { path: "/d/other.md" }],
  ] as const)("refuses a change set made against %s", (_name, over) => {
    expect(applyChanges(buildIndex(held, null), changes({ nodes: [b2], ...over }))).toBeNull();
  });

  it("puts back a body changed here that the change set does not carry", () => {
    const typed = withBody(buildIndex(held, null), "C", "typed here");
    const next = applyChanges(typed, changes({ nodes: [b2] }));
    expect(next?.byId.get("C")?.body).toBe("three");
    expect(next?.snapshot.nodes.map((n) => n.body)).toEqual(["", a.body, "three", b2.body]);
  });
});
