import { describe, expect, it } from "vitest";
import type { Flag } from "./flags";
import * as P from "./pass";

const flag = (from: number, text: string, key = `zh:${text}`): Flag => ({
  from, to: from + text.length, text, kind: "zh", suggestions: ["x"], note: null, key,
});
const A = { id: "A", title: "甲" };
const B = { id: "B", title: "乙" };

function passOf(scope: P.Scope, ...groups: [P.ItemNode, Flag[]][]): P.Pass {
  const items = groups.flatMap(([node, flags]) => P.itemsFor(node, "x".repeat(40), flags, scope));
  return { ...P.newPass(scope, "b1"), items, busy: false, proposed: items.length };
}

describe("pass list operations", () => {
  it("ignoring removes every item with the key, in every node, and moves a node's title on", () => {
    const p = passOf("doc", [A, [flag(0, "做为"), flag(5, "再接再励")]], [B, [flag(1, "做为"), flag(9, "teh", "spell:teh")]]);
    const q = P.removeKey(P.select(p, 2), "zh:做为");
    expect(q.items.map((it) => [it.node.id, it.flag.text, it.showTitle])).toEqual([
      ["A", "再接再励", true],
      ["B", "teh", true],
    ]);
    expect(q.selected).toBe(1);
  });

  it("the selection stays at the same index, clamped to the list", () => {
    const p = passOf("node", [A, [flag(0, "a1"), flag(3, "a2"), flag(6, "a3")]]);
    expect(P.removeAt(P.select(p, 1), 1).selected).toBe(1);
    expect(P.removeAt(P.select(p, 2), 2).selected).toBe(1);
    expect(P.removeAt(P.select(passOf("node", [A, [flag(0, "a1")]]), 0), 0).selected).toBe(0);
  });

  it("an emptied list asks for a rescan only when something was corrected", () => {
    const p = passOf("node", [A, [flag(0, "做为")]]);
    const emptied = P.removeAt(p, 0);
    expect(P.wantsRescan({ ...emptied, changed: true })).toBe(true);
    expect(P.wantsRescan(emptied)).toBe(false);
    expect(P.wantsRescan({ ...p, changed: true })).toBe(false);
  });

  it("items of the corrected node follow the text; a finding whose text was replaced goes", () => {
    const p = passOf("doc", [A, [flag(2, "ab"), flag(10, "cd")]], [B, [flag(2, "ef")]]);
    // Three characters inserted at 0 in A; the range 2..4 rewritten.
    const map = (pos: number) => (pos >= 2 && pos <= 4 ? (pos === 2 ? 5 : 6) : pos + 3);
    const q = P.mapNode(p, "A", map);
    expect(q.items.map((it) => [it.node.id, it.flag.from, it.flag.to])).toEqual([
      ["A", 13, 15],
      ["B", 2, 4],
    ]);
  });

  it("a pass that proposed nothing leaves no ledger entry; one that did records its counters", () => {
    expect(P.summaryOf(P.newPass("doc", "b1"), "root", 1)).toBeNull();
    const p = { ...passOf("node", [A, [flag(0, "做为")]]), accepted: 1, ignored: 0 };
    expect(P.summaryOf(p, "A", 7)).toEqual({ ev: "proof", ts: 7, node: "A", batch: "b1", scope: "node", proposed: 1, accepted: 1, ignored: 0 });
  });

  it("a rescan keeps the batch and counters and empties the list", () => {
    const p = { ...passOf("node", [A, [flag(0, "做为")]]), accepted: 2, ignored: 1, changed: true };
    const r = P.rescanOf(p);
    expect([r.batch, r.proposed, r.accepted, r.ignored, r.items.length, r.busy, r.changed]).toEqual(["b1", 1, 2, 1, 0, true, false]);
  });

  it("batch ids are the time in base 36", () => {
    expect(P.batchId(1_700_000_000_000)).toBe((1_700_000_000_000).toString(36));
  });
});
