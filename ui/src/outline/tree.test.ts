import { describe, expect, it } from "vitest";
import { outlineIndex } from "./fixture";
import { navigate, visibleRange, type NavMove } from "./nav";
import { buildTree, flagsOf } from "./tree";

const tree = buildTree(outlineIndex(`
A
  A1
  A2
    A2a
B aside
I role=inbox aside
G role=grave aside
  G1
    G1a
`));

describe("tree index", () => {
  it("answers depth, ancestors, subtrees and siblings", () => {
    expect(tree.depth("A2a")).toBe(3);
    expect(tree.ancestors("A2a")).toEqual(["root", "A", "A2"]);
    expect(tree.subtree("A")).toEqual(["A", "A1", "A2", "A2a"]);
    expect([tree.next("A1"), tree.prev("A1"), tree.next("A2"), tree.down("A"), tree.up("A1")]).toEqual(["A2", undefined, undefined, "A1", "A"]);
    expect([tree.next("root"), tree.prev("root")]).toEqual([undefined, undefined]);
    expect([tree.dfsNext("A2a"), tree.dfsPrev("B"), tree.dfsLast()]).toEqual(["B", "A2a", "G1a"]);
    expect(tree.isAside("G1a")).toBe(true);
    expect(tree.isAside("A2")).toBe(false);
  });

  it("puts the role nodes' home at the root unless the root has one level-1 child", () => {
    expect(tree.home).toBe("root");
    expect(buildTree(outlineIndex("Top\n  I role=inbox aside")).home).toBe("Top");
  });

  it("derives the focused node's flags", () => {
    const cases: [string, Partial<ReturnType<typeof flagsOf>>][] = [
      ["root", { isRoot: true, hasChildren: true, hasNextSib: false, subtreeHasRole: true, inGraveyard: false }],
      ["A", { hasNextSib: true, hasPrevSib: false, hasParentAboveRoot: false, nextSubtreeHasRole: false, subtreeHasRole: false }],
      ["B", { nextSubtreeHasRole: true }],
      ["A2", { hasParentAboveRoot: true, hasPrevSib: true }],
      ["G", { isRoleNode: true, roleMisplaced: false, subtreeHasRole: true, inGraveyard: false }],
      ["G1a", { inGraveyard: true, isRoleNode: false }],
    ];
    for (const [id, want] of cases) expect(flagsOf(tree, id), id).toMatchObject(want);
  });

  it("marks a role node away from its home as misplaced", () => {
    const t2 = buildTree(outlineIndex("A\n  I role=inbox aside\nB"));
    expect(flagsOf(t2, "I").roleMisplaced).toBe(true);
  });
});

describe("navigation", () => {
  const cases: { focus: string; move: NavMove; zoom?: string; columns?: boolean; want: string | undefined }[] = [
    { focus: "A", move: "next", want: "A1" },
    { focus: "A2a", move: "next", want: "B" },
    { focus: "A1", move: "prev", want: "A" },
    { focus: "A", move: "next", columns: true, want: "B" },
    { focus: "A2a", move: "next", zoom: "A", want: undefined },
    { focus: "A", move: "prev", zoom: "A", want: undefined },
    { focus: "A", move: "out", zoom: "A", want: undefined },
    { focus: "A1", move: "out", zoom: "A", want: "A" },
    { focus: "A", move: "out", want: "root" },
    { focus: "A", move: "out", columns: true, want: undefined },
    { focus: "A", move: "in", want: "A1" },
    { focus: "A1", move: "in", want: undefined },
    { focus: "A2a", move: "top", want: "root" },
    { focus: "A2a", move: "top", zoom: "A", want: "A" },
    { focus: "A", move: "bottom", want: "G1a" },
    { focus: "A", move: "bottom", zoom: "A", want: "A2a" },
    { focus: "A", move: "next", zoom: "gone", want: "A1" },
  ];
  for (const c of cases) {
    it(`${c.move} from ${c.focus}${c.zoom ? ` zoomed on ${c.zoom}` : ""}${c.columns ? " in columns" : ""}`, () => {
      expect(navigate(tree, { focus: c.focus, zoom: c.zoom ?? null, columns: c.columns ?? false }, c.move)).toBe(c.want);
    });
  }

  it("shows the zoom root's subtree as rows", () => {
    expect(visibleRange(tree, "A2")).toEqual({ start: 3, end: 5 });
    expect(visibleRange(tree, null)).toEqual({ start: 0, end: tree.order.length });
  });
});
