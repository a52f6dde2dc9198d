import { describe, expect, it } from "vitest";
import { BodyLedger } from "./bodyLedger";
import { MaterialLedger } from "./materialLedger";
import { TitleLedger } from "./titleLedger";

describe("body ledger", () => {
  it("holds only the newest write of a node", () => {
    const l = new BodyLedger();
    const older = l.write("A", "v1", 3);
    const newer = l.write("A", "v2", 3);
    expect(l.hold(older)).toBe(false);
    expect(l.behind).toBe(false);
    expect(l.hold(newer)).toBe(true);
    expect(l.owedFor("A")?.body).toBe("v2");
  });

  it("drops a node's owed write when a new one is captured", () => {
    const l = new BodyLedger();
    l.hold(l.write("A", "v1", 3));
    l.capture("A");
    expect(l.behind).toBe(false);
  });

  it("keeps one owed write per node and hands them out one by one", () => {
    const l = new BodyLedger();
    l.hold(l.write("A", "a", 1));
    l.hold(l.write("B", "b", 1));
    expect(l.owedCount).toBe(2);
    const taken = [l.take()?.node, l.take()?.node, l.take()];
    expect(taken).toEqual(["A", "B", undefined]);
  });

  it("ignores writes from before a reset", () => {
    const l = new BodyLedger();
    const old = l.write("A", "a", 1);
    l.reset();
    expect(l.isCurrent(old)).toBe(false);
    expect(l.hold(old)).toBe(false);
    l.capture("A");
    expect(l.hold({ ...old, generation: l.generation })).toBe(true);
  });
});

describe("title ledger", () => {
  it("is cleared by a confirmation only of the newest title", () => {
    const l = new TitleLedger();
    l.record("A", "first");
    l.record("A", "second");
    l.confirm("A", "first");
    expect(l.get("A")).toBe("second");
    l.confirm("A", "second");
    expect(l.any).toBe(false);
  });
});

describe("material-field ledger", () => {
  it("lands an update without clearing a newer edit of the same field", () => {
    const l = new MaterialLedger();
    const u1 = l.capture("m", { note: "a" }, 4);
    const u2 = l.capture("m", { note: "ab" }, 4);
    l.landed(u1);
    expect(l.pending).toBe(true);
    expect(l.recoverable()).toEqual([{ id: "m", fields: { note: "ab" }, epoch: 4 }]);
    l.landed(u2);
    expect(l.pending).toBe(false);
    expect(l.recoverable()).toEqual([]);
  });

  it("keeps a failed field as owed only while it is the newest", () => {
    const l = new MaterialLedger();
    const u1 = l.capture("m", { note: "a", title: "T" }, 4);
    l.capture("m", { note: "b" }, 4);
    l.hold(u1);
    const [again] = l.take();
    expect(again?.fields).toEqual({ title: "T" });
    expect(again?.versions).toEqual({ title: 1 });
  });

  it("takes owed values as one update per material", () => {
    const l = new MaterialLedger();
    l.hold(l.capture("m", { cite: "c" }, 2));
    l.hold(l.capture("n", { note: "x" }, 2));
    expect(l.owedCount).toBe(2);
    const ups = l.take();
    expect(ups.map((u) => u.id).sort()).toEqual(["m", "n"]);
    expect(l.owedCount).toBe(0);
    expect(l.pending).toBe(true);
  });

  it("prefers an in-flight value over an older owed one when recovering", () => {
    const l = new MaterialLedger();
    l.hold(l.capture("m", { note: "old" }, 1));
    l.capture("m", { note: "new", title: "t" }, 1);
    expect(l.recoverable()).toEqual([{ id: "m", fields: { note: "new", title: "t" }, epoch: 1 }]);
  });

  it("ignores a late failure after the field was edited and landed again", () => {
    const l = new MaterialLedger();
    const u1 = l.capture("m", { note: "a" }, 1);
    const u2 = l.capture("m", { note: "b" }, 1);
    l.landed(u2);
    l.capture("m", { note: "c" }, 1);
    l.hold(u1);
    expect(l.owedCount).toBe(0);
    expect(l.recoverable()[0]?.fields).toEqual({ note: "c" });
  });

  it("drops unlisted materials, rebases epochs and resets", () => {
    const l = new MaterialLedger();
    l.hold(l.capture("m", { note: "a" }, 1));
    l.hold(l.capture("gone", { note: "b" }, 1));
    expect(l.keepOnly(["m"])).toEqual(["gone"]);
    l.rebaseEpoch(9);
    expect(l.take()[0]?.epoch).toBe(9);
    l.reset();
    expect(l.recoverable()).toEqual([]);
  });
});
