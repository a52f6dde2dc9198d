import { describe, expect, it } from "vitest";
import type { Edge, Snapshot } from "../bridge/types";
import { harness } from "../doc/harness";
import { buildIndex } from "../doc/snapshot";
import { node, snap } from "../doc/testdoc";
import { LinkTitleFollower, linkTargetRenamed } from "./linkTitles";

const link: Edge = { from: "A", to: "B", kind: "ref", dangling: false };
const doc = (rev: number, titleB: string, bodyA: string, edges: Edge[] = [link], epoch = 1): Snapshot => ({
  ...snap(epoch, rev, [node("A", { body: bodyA }), node("B", { title: titleB })]),
  edges,
});
const settle = () => new Promise((r) => setTimeout(r, 0));

describe("linkTargetRenamed", () => {
  it.each([
    ["a linked section renamed", doc(1, "Old", "x"), doc(2, "New", "x"), true],
    ["the same titles", doc(1, "Old", "x"), doc(2, "Old", "y"), false],
    ["a renamed section nobody links to", doc(1, "Old", "x", []), doc(2, "New", "x", []), false],
    ["a dangling link", doc(1, "Old", "x", [{ ...link, dangling: true }]), doc(2, "New", "x", [{ ...link, dangling: true }]), false],
    ["another load of the document", doc(1, "Old", "x"), doc(1, "New", "x", [link], 2), false],
  ])("%s → %s", (_name, prev, next, want) => {
    expect(linkTargetRenamed(buildIndex(prev, null), buildIndex(next, null))).toBe(want);
  });
});

describe("after a linked section is renamed", () => {
  function setup() {
    const backEnd = { snapshot: doc(3, "New", "See [New](vx://B).") };
    const h = harness({ doc_snapshot: () => backEnd.snapshot });
    h.session.install(doc(1, "Old", "See [Old](vx://B)."));
    new LinkTitleFollower(h.session);
    return { h, backEnd };
  }

  it("the next landed save brings the back end's rewritten link texts", async () => {
    const { h } = setup();
    h.session.install(doc(2, "New", "See [Old](vx://B)."));
    await settle();
    expect(h.called("doc_snapshot")).toHaveLength(0);
    h.session.setSaveState("saved");
    await settle();
    expect(h.called("doc_snapshot")).toHaveLength(1);
    expect(h.session.index?.byId.get("A")?.body).toBe("See [New](vx://B).");
    // Once is enough.
    h.session.setSaveState("dirty");
    h.session.setSaveState("saved");
    await settle();
    expect(h.called("doc_snapshot")).toHaveLength(1);
  });

  it("a snapshot older than what was typed meanwhile is not installed, and is asked for again", async () => {
    const { h } = setup();
    h.session.install(doc(2, "New", "See [Old](vx://B)."));
    h.session.setSaveState("saved");
    h.session.countEdit(); // the writer typed while the answer was on its way
    await settle();
    expect(h.session.index?.snapshot.rev).toBe(2);
    h.session.setSaveState("dirty");
    h.session.setSaveState("saved");
    await settle();
    expect(h.called("doc_snapshot")).toHaveLength(2);
    expect(h.session.index?.snapshot.rev).toBe(3);
  });
});
