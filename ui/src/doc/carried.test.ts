// Views made over an earlier index and carried over a step (a body on its
// way, a change set without structure) must equal the views built afresh.
import { describe, expect, it } from "vitest";
import type { ChangeSet, DocNode, Snapshot } from "../bridge/types";
import { Tallies, type Tally } from "../counts/tally";
import { buildTree, flagsOf, treeOf, type TreeIndex } from "../outline/tree";
import { applyChanges, buildIndex, withBody, type DocIndex } from "./snapshot";
import { node } from "./testdoc";

const nodes: DocNode[] = [
  node("root", { body: "序言", children: ["A", "B", "G"] }),
  node("A", { title: "Alpha", body: "one two", children: ["A1"] }),
  node("A1", { title: "First", body: "三个字", parent: "A", level: 2 }),
  node("B", { title: "Beta", body: "set apart", aside: true }),
  node("G", { title: "坟场", body: "", aside: true, role: "grave", children: ["G1"] }),
  node("G1", { title: "Old", body: "gone words", parent: "G", level: 2 }),
];
const held: Snapshot = { path: "/d/a.md", rootId: "root", epoch: 1, rev: 5, dirty: false, nodes, edges: [] };
const byId = (id: string) => nodes.find((n) => n.id === id) as DocNode;
const changes = (...changed: DocNode[]): ChangeSet => ({
  path: held.path, rootId: "root", epoch: 1, rev: 6, dirty: true, base: 5,
  nodes: changed, removed: [], structure: false, edgeFrom: [], edges: [],
});
const answer = (prev: DocIndex, ...changed: DocNode[]) => applyChanges(prev, changes(...changed)) as DocIndex;

const steps: [string, (prev: DocIndex) => DocIndex][] = [
  ["a body typed here", (prev) => withBody(prev, "A1", "三个字 and four more words")],
  ["a body typed, then its answer, the index between never drawn", (prev) =>
    answer(withBody(prev, "A1", "typed"), { ...byId("A1"), body: "typed and answered" })],
  ["a body typed in an aside", (prev) => withBody(prev, "G1", "more words in the graveyard")],
  ["a title renamed", (prev) => answer(prev, { ...byId("A"), title: "Alpha beta gamma" })],
  ["a section set aside", (prev) => answer(prev, { ...byId("A"), aside: true })],
  ["a section brought back from aside", (prev) => answer(prev, { ...byId("B"), aside: false })],
  ["a role given to a section", (prev) => answer(prev, { ...byId("B"), role: "inbox" })],
  ["the only top section's level changed", (prev) => answer(prev, { ...byId("A"), level: 2 })],
];

const plain = (t: Tally) => ({ ...t, own: new Map(t.own), subtree: new Map(t.subtree) });

function sameTree(carried: TreeIndex, fresh: TreeIndex): void {
  expect([carried.home, carried.inbox, carried.grave, carried.dfsLast()]).toEqual([fresh.home, fresh.inbox, fresh.grave, fresh.dfsLast()]);
  for (const id of fresh.order) {
    const view = (t: TreeIndex) => [t.node(id), t.pos(id), t.depth(id), t.subtreeSize(id), t.isAside(id), t.next(id), t.prev(id), flagsOf(t, id)];
    expect(view(carried), id).toEqual(view(fresh));
  }
}

describe("views carried over a step agree with views built afresh", () => {
  it.each(steps)("%s", (_name, step) => {
    const prev = buildIndex(held, null);
    const tallies = new Tallies();
    tallies.of(prev);
    treeOf(prev);
    const next = step(prev);
    expect(next.order).toBe(prev.order);
    expect(plain(tallies.of(next))).toEqual(plain(new Tallies().of(next)));
    sameTree(treeOf(next), buildTree(next));
    // And once more from there: a carried view is itself a base for the next step.
    const after = withBody(next, "A", "yet another body");
    expect(plain(tallies.of(after))).toEqual(plain(new Tallies().of(after)));
    sameTree(treeOf(after), buildTree(after));
  });

  it("counts only the sections a step changed", () => {
    const counted: string[] = [];
    const tallies = new Tallies((n) => (counted.push(n.id), n.body.length));
    const prev = buildIndex(held, null);
    tallies.of(prev);
    counted.length = 0;
    expect(tallies.warm(withBody(prev, "A1", "typed"), 0)).toBe(true);
    tallies.of(withBody(prev, "A1", "typed"));
    expect(counted).toEqual(["A1"]);
  });
});
