import { describe, expect, it } from "vitest";
import type { NodeFlags } from "../outline/tree";
import { holds, type UiFlags } from "./conditions";
import type { When } from "../commands/registry";

const leaf: NodeFlags = {
  isRoot: false, hasChildren: false, hasNextSib: true, hasPrevSib: true, hasParentAboveRoot: true, manyNodes: true,
  isRoleNode: false, roleMisplaced: false, subtreeHasRole: false, nextSubtreeHasRole: false, inGraveyard: false,
};
const ui: UiFlags = { zoomed: false, marked: false, panelOpen: false, readerOpen: false, sessionOpen: false, slotFree: true, columnsOk: true };
const root: NodeFlags = { ...leaf, isRoot: true, hasNextSib: false, hasPrevSib: false, hasParentAboveRoot: false, hasChildren: true, subtreeHasRole: true };
const buried: NodeFlags = { ...leaf, inGraveyard: true };
const inbox: NodeFlags = { ...leaf, isRoleNode: true, subtreeHasRole: true };

describe("availability", () => {
  const cases: [When, NodeFlags, boolean, string][] = [
    ["editable", leaf, true, "a plain section"],
    ["editable", root, false, "the root"],
    ["editable", inbox, false, "a role node"],
    ["editable", buried, false, "inside the graveyard"],
    ["movable", inbox, false, "a subtree holding a role node"],
    ["childOk", root, true, "the root takes children"],
    ["childOk", buried, false, "inside the graveyard"],
    ["mergeOk", { ...leaf, nextSubtreeHasRole: true }, false, "the next sibling holds a role node"],
    ["mergeOk", { ...leaf, hasNextSib: false }, false, "no next sibling"],
    ["demoteOk", { ...leaf, hasPrevSib: false }, false, "a first child"],
    ["promoteOk", { ...leaf, hasParentAboveRoot: false }, false, "a top-level section"],
    ["purgeable", buried, true, "inside the graveyard"],
    ["purgeable", leaf, false, "outside the graveyard"],
    ["purgeable", { ...buried, subtreeHasRole: true }, false, "a buried subtree holding a role node"],
    ["restoreOk", { ...inbox, roleMisplaced: true }, true, "a role node away from home"],
    ["restoreOk", inbox, false, "a role node at home"],
    ["restoreOk", buried, true, "a buried section"],
    ["navDown", leaf, false, "a leaf"],
    ["notRoot", root, false, "the root"],
  ];
  for (const [when, flags, want, why] of cases) it(`${when}: ${why}`, () => expect(holds(when, flags, ui)).toBe(want));

  it("reads the interface state for the view and panel conditions", () => {
    expect(holds("zoomed", leaf, { ...ui, zoomed: true })).toBe(true);
    expect(holds("columnsOk", leaf, { ...ui, columnsOk: false })).toBe(false);
    expect(holds("slotFree", leaf, { ...ui, slotFree: false })).toBe(false);
  });
});
