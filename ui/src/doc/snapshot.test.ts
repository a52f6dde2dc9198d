import { describe, expect, it } from "vitest";
import { buildIndex, firstFocus, isInSubtree, isNewer, withBody } from "./snapshot";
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
