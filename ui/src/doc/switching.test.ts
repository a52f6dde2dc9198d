import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CommandError } from "../bridge/envelope";
import { fullSave } from "./fullSave";
import { harness } from "./harness";
import { materialsPathOf, switchDocument } from "./switching";
import { node, snap } from "./testdoc";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const docA = snap(6, 1, [node("A", { title: "Alpha" })], "/d/a.md");
const docB = snap(7, 2, [node("B", { title: "Beta" })], "/d/b.md");

describe("switching documents", () => {
  it("saves, opens, focuses the first section and records the recent entry", async () => {
    const h = harness({ doc_open: () => docB, proof_ignore_load: () => ["k1"] });
    h.session.install(docA);
    expect(await switchDocument(h.session, { kind: "open", path: "/d/b.md" })).toBe(true);
    expect(h.called("doc_save")[0]?.args).toEqual({ epoch: 6 });
    expect(h.session.epoch).toBe(7);
    expect(h.session.focus).toBe("B");
    expect(h.session.saveState).toBe("saved");
    expect(h.ui.recordRecent).toHaveBeenCalledWith("/d/b.md");
    expect(h.called("watch_document")[0]?.args).toEqual({ path: "/d/b.md" });
    await vi.advanceTimersByTimeAsync(500);
    expect(h.session.proofIgnore).toEqual(["k1"]);
    expect(h.called("set_context").at(-1)?.args).toEqual({ context: { doc: "/d/b.md", node: "B" } });
  });

  it("is refused while a text-holding overlay is open", async () => {
    const h = harness({});
    vi.mocked(h.ui.textOverlayOpen).mockReturnValue(true);
    expect(await switchDocument(h.session, { kind: "close" })).toBe(false);
    expect(h.notices).toEqual(["Finish or cancel the open dialog first — what is in it is not written down yet"]);
  });

  it("lets an unsaveable document go through a recovery bundle, then opens the next", async () => {
    const h = harness({
      doc_save: () => { throw new CommandError("vx:write-failed EROFS"); },
      doc_close: () => "/d/a.vx/discarded/a-1.md",
      doc_open: () => docB,
    });
    h.session.install(docA);
    expect(await switchDocument(h.session, { kind: "open", path: "/d/b.md" })).toBe(true);
    expect(h.called("doc_close")[0]?.args).toEqual({ epoch: 6 });
    expect(h.notices.some((n) => n.includes("/d/a.vx/discarded/a-1.md"))).toBe(true);
    expect(h.session.path).toBe("/d/b.md");
  });

  it("keeps the document when neither the save nor a recovery bundle can be written", async () => {
    const h = harness({
      doc_save: () => { throw new CommandError("vx:write-failed EIO"); },
      doc_close: () => { throw new CommandError("vx:write-failed EIO"); },
    });
    h.session.install(docA);
    expect(await switchDocument(h.session, { kind: "open", path: "/d/b.md" })).toBe(false);
    expect(h.called("doc_open")).toHaveLength(0);
    expect(h.session.path).toBe("/d/a.md");
  });

  it("closes a held document after writing a recovery bundle", async () => {
    const h = harness({ doc_rescue_held: () => "/r/a-1.md", doc_close: () => "/r/a-1.md" });
    h.session.install(docA);
    await h.session.hold.request(true, 6);
    expect(await switchDocument(h.session, { kind: "close" })).toBe(true);
    expect(h.called("doc_rescue_held")[0]?.args).toEqual({ materials: [], epoch: 6 });
    expect(h.ui.reveal).toHaveBeenCalledWith("/r/a-1.materials.json");
    expect(h.session.index).toBeNull();
    expect(h.session.saveState).toBe("none");
    expect(h.called("unwatch_document")).toHaveLength(1);
  });

  it("stays open when the recovery bundle cannot be written", async () => {
    const h = harness({ doc_rescue_held: () => { throw new CommandError("vx:rescue-failed read-only"); } });
    h.session.install(docA);
    await h.session.hold.request(true, 6);
    expect(await switchDocument(h.session, { kind: "close" })).toBe(false);
    expect(h.called("doc_close")).toHaveLength(0);
    expect(h.session.path).toBe("/d/a.md");
    expect(h.notices.at(-1)).toBe("Save failed: The recovery file could not be written, so this document stays where it is: read-only");
  });

  it("joins a failed open onto the kept-aside notice", async () => {
    const h = harness({ doc_rescue_held: () => "/r/a.md", doc_open: () => { throw new CommandError("no such file"); } });
    h.session.install(docA);
    await h.session.hold.request(true, 6);
    await switchDocument(h.session, { kind: "open", path: "/d/x.md" });
    expect(h.notices.at(-1)).toMatch(/^The previous conflict is still unanswered\.\n.*\nFailed to open: no such file$/s);
  });

  it("derives the recovery details path", () => {
    expect(materialsPathOf("/r/a.md")).toBe("/r/a.materials.json");
    expect(materialsPathOf("/r/a")).toBe("/r/a.materials.json");
  });
});

describe("a large document's outline ahead of its text", () => {
  const full = snap(7, 2, [node("B", { body: "beta\n" }), node("C", { body: "gamma\n" })], "/d/b.md");
  const outline = { ...full, outlineOnly: true, nodes: full.nodes.map((n) => ({ ...n, body: "" })) };
  const parts: Record<number, { bodies: string[]; next: number | null }> = {
    0: { bodies: ["", "beta\n"], next: 2 },
    2: { bodies: ["gamma\n"], next: null },
  };

  it("takes the bodies in parts and installs the tree the whole snapshot gives", async () => {
    let gateDuringParts: boolean | null = null;
    const h = harness({ doc_open: () => outline });
    h.handlers.doc_bodies = (a: { start: number }) => {
      if (a.start === 2) void h.session.verbGate().then((ok) => (gateDuringParts = ok));
      return parts[a.start];
    };
    expect(await switchDocument(h.session, { kind: "open", path: "/d/b.md" })).toBe(true);
    expect(h.called("doc_open")[0]?.args).toEqual({ path: "/d/b.md", outline: true });
    expect(h.called("doc_bodies").map((c) => c.args)).toEqual([
      { epoch: 7, rev: 2, start: 0 },
      { epoch: 7, rev: 2, start: 2 },
    ]);
    expect(h.called("doc_snapshot")).toHaveLength(0);
    expect(h.session.index?.snapshot).toEqual(full);
    expect(h.session.focus).toBe("B");
    // Nothing may act on the empty bodies of an outline.
    expect(gateDuringParts).toBe(false);
    expect(h.notices).toEqual(["Switching documents — one moment"]);
  });

  it("falls back to the whole snapshot when a part fails", async () => {
    const h = harness({
      doc_open: () => outline,
      doc_bodies: () => { throw new CommandError("revision 2 is not an outline this document still holds"); },
      doc_snapshot: () => ({ ...full, rev: 3 }),
    });
    expect(await switchDocument(h.session, { kind: "open", path: "/d/b.md" })).toBe(true);
    expect(h.session.index?.snapshot).toEqual({ ...full, rev: 3 });
  });

  it("lets the outline go when the text never arrives, never keeping empty bodies", async () => {
    const h = harness({
      doc_open: () => outline,
      doc_bodies: () => ({ bodies: ["", "beta\n"], next: null }),
      doc_snapshot: () => { throw new CommandError("HTTP 500 for doc_snapshot"); },
    });
    expect(await switchDocument(h.session, { kind: "open", path: "/d/b.md" })).toBe(false);
    expect(h.session.index).toBeNull();
    expect(h.called("doc_close")[0]?.args).toEqual({ epoch: 7 });
    expect(h.notices.at(-1)).toBe("Failed to open: HTTP 500 for doc_snapshot");
  });
});

describe("full save", () => {
  it("refuses while a conflict is held", async () => {
    const h = harness({});
    h.session.install(docA);
    await h.session.hold.request(true, 6);
    expect(await fullSave(h.session)).toEqual({ ok: false, saved: false });
    expect(h.called("doc_save")).toHaveLength(0);
  });

  it("reports dirty when edits keep arriving for three passes", async () => {
    const h = harness({ doc_save: () => { h.session.countEdit(); return null; } });
    h.session.install(docA);
    expect(await fullSave(h.session)).toEqual({ ok: false, saved: true });
    expect(h.called("doc_save")).toHaveLength(3);
    expect(h.session.saveState).toBe("dirty");
  });

  it("counts material edits that still fail", async () => {
    let fail = true;
    const h = harness({
      material_list: () => [{ id: "m", anchor: "A" }],
      material_update: () => { if (fail) throw new CommandError("disk"); return { id: "m", anchor: "A" }; },
    });
    h.session.install(docA);
    await h.session.editMaterial("m", { note: "n" });
    expect(await fullSave(h.session)).toEqual({ ok: false, saved: true });
    expect(h.notices.at(-1)).toBe("1 material edit(s) still could not be written to disk — the next save will try again");
    fail = false;
    expect((await fullSave(h.session)).ok).toBe(true);
    expect(h.session.saveState).toBe("saved");
  });
});
