import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CommandError } from "../bridge/envelope";
import { TransportError } from "../bridge/link";
import { harness } from "./harness";
import { onDocMoved, onLinkChange, restoreUnsent } from "./ownership";
import { node, snap } from "./testdoc";
import type { KeptStore } from "./unsent";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const KEY = "plumeo:unsent:/d/a.md";
const doc = (epoch = 6, rev = 1, body = "old") =>
  snap(epoch, rev, [node("A", { title: "Alpha", body }), node("B", { title: "Beta", body: "b" })]);

function storage(): KeptStore & { m: Map<string, string> } {
  const m = new Map<string, string>();
  return { m, getItem: (k) => m.get(k) ?? null, setItem: (k, v) => void m.set(k, v), removeItem: (k) => void m.delete(k) };
}

function writing(handlers: Parameters<typeof harness>[0] = {}, kept = storage()) {
  const h = harness(handlers, { tab: "tab-1", kept });
  h.session.install(doc());
  h.session.unsent.switchTo("/d/a.md");
  h.session.setSaveState("saved");
  h.editor.node = "A";
  h.editor.body = "old";
  return { ...h, kept };
}

describe("text the back end cannot take", () => {
  it("is kept in local storage soon after typing and leaves it once the back end took that text and saved it", async () => {
    let answer: (v: unknown) => void = () => {};
    const h = writing({ node_set_body: () => new Promise((r) => (answer = r)), doc_save: () => null });
    h.editor.type("typed");
    h.session.noteEdit();
    await vi.advanceTimersByTimeAsync(300);
    expect(JSON.parse(h.kept.m.get(KEY) ?? "[]")).toEqual([{ node: "A", title: "Alpha", body: "typed" }]);
    await vi.advanceTimersByTimeAsync(900);  // the send is on its way, unanswered
    expect(h.kept.m.has(KEY)).toBe(true);
    answer({ structureChanged: false, newIds: [] });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.kept.m.has(KEY)).toBe(true);  // taken, not yet on disk: a killed server would lose it
    await vi.advanceTimersByTimeAsync(700);
    expect(h.called("doc_save")).toHaveLength(1);
    expect(h.kept.m.has(KEY)).toBe(false);
  });

  it("goes to a recovery bundle when refused as another document's, and the notice says where", async () => {
    const h = writing({
      node_set_body: () => Promise.reject(new CommandError("vx:stale-document")),
      doc_rescue_stray: () => "/d/a.vx/discarded/a-1.md",
    });
    h.editor.type("new words");
    await h.session.sendBody();
    expect(h.called("doc_rescue_stray")[0]?.args).toEqual({ path: "/d/a.md", bodies: [{ id: "A", title: "Alpha", body: "new words" }] });
    expect(h.notices.at(-1)).toContain("/d/a.vx/discarded/a-1.md");
    expect(h.session.bodies.behind).toBe(false);
    expect(h.kept.m.has(KEY)).toBe(false);
  });

  it("stays owed when not even the bundle can be written", async () => {
    const h = writing({
      node_set_body: () => Promise.reject(new CommandError("vx:stale-document")),
      doc_rescue_stray: () => Promise.reject(new CommandError("vx:rescue-failed disk full")),
    });
    h.editor.type("new words");
    await h.session.sendBody();
    expect(h.session.bodies.owedFor("A")?.body).toBe("new words");
    expect(h.session.saveState).toBe("failed");
    expect(h.kept.m.has(KEY)).toBe(true);
  });
});

describe("losing and finding the back end", () => {
  it("keeps the text quietly while it is gone, then reopens the document in a new run and resends", async () => {
    let up = false;
    const h = writing({
      node_set_body: (a: { epoch: number }) => (up ? { structureChanged: false, newIds: [], epoch: a.epoch } : Promise.reject(new TransportError("Failed to fetch"))),
      doc_snapshot: () => Promise.reject(new CommandError("no document open")),
      doc_open: () => doc(1, 1, "old"),  // a new run: its epochs start over
    });
    await onLinkChange(h.session, "down");
    const shown = h.notices.length;
    h.editor.type("while away");
    await h.session.sendBody();
    expect(h.notices.length).toBe(shown);  // no "save failed" at each write
    expect(h.session.saveState).toBe("failed");
    up = true;
    await onLinkChange(h.session, "up");
    expect(h.called("doc_open")[0]?.args).toEqual({ path: "/d/a.md", tab: "tab-1" });
    expect(h.session.epoch).toBe(1);
    expect(h.called("node_set_body").at(-1)?.args).toMatchObject({ id: "A", body: "while away", epoch: 1 });
    expect(h.editor.node).toBe("A");
  });

  it("sends again text the killed run took but never saved, the editor keeping it", async () => {
    const h = writing({
      node_set_body: () => ({ structureChanged: false, newIds: [] }),
      doc_save: () => Promise.reject(new TransportError("Failed to fetch")),
      doc_snapshot: () => Promise.reject(new CommandError("no document open")),
      doc_open: () => doc(1, 1, "old"),
    });
    h.editor.type("taken, never saved");
    await h.session.sendBody();
    await vi.advanceTimersByTimeAsync(700);  // the save never arrives
    await onLinkChange(h.session, "down");
    await onLinkChange(h.session, "up");
    expect(h.called("node_set_body").at(-1)?.args).toMatchObject({ id: "A", body: "taken, never saved", epoch: 1 });
    expect(h.editor.body).toBe("taken, never saved");
  });

  it("does not reopen a document the back end still holds", async () => {
    const h = writing({ doc_snapshot: () => doc(6, 4) });
    await onLinkChange(h.session, "down");
    await onLinkChange(h.session, "up");
    expect(h.called("doc_open")).toHaveLength(0);
  });
});

describe("another tab taking the document", () => {
  it("is answered after everything was sent and saved, and leaves the document to it", async () => {
    const h = writing({ node_set_body: () => ({ structureChanged: false, newIds: [] }), doc_save: () => null });
    h.editor.type("last words");
    await onDocMoved(h.session, { tab: "someone else", to: "tab-1" });
    expect(h.called("doc_release")).toHaveLength(0);
    await onDocMoved(h.session, { tab: "tab-1", to: "tab-2" });
    const order = h.calls.map((c) => c.command).filter((c) => ["node_set_body", "doc_save", "doc_release"].includes(c));
    expect(order).toEqual(["node_set_body", "doc_save", "doc_release"]);
    expect(h.session.index).toBeNull();
    expect(h.session.moved).toBe("/d/a.md");
    expect(h.ui.documentMoved).toHaveBeenCalledWith("/d/a.md");
  });
});

describe("text an earlier page left", () => {
  it("is sent when its document opens, dropped when the file has it, kept aside when its section is gone", async () => {
    const kept = storage();
    kept.m.set(KEY, JSON.stringify([
      { node: "A", title: "Alpha", body: "crashed tab's words" },
      { node: "B", title: "Beta", body: "b" },
      { node: "Z", title: "Gone", body: "orphan words" },
    ]));
    const h = harness({ node_set_body: () => ({ structureChanged: false, newIds: [] }), doc_rescue_stray: () => "/d/a.vx/discarded/x.md" }, { kept });
    h.session.install(doc());
    await restoreUnsent(h.session);
    expect(h.called("node_set_body").map((c) => c.args)).toEqual([{ id: "A", body: "crashed tab's words", epoch: 6, base: 1 }]);
    expect(h.called("doc_rescue_stray")[0]?.args).toEqual({ path: "/d/a.md", bodies: [{ id: "Z", title: "Gone", body: "orphan words" }] });
    expect(JSON.parse(kept.m.get(KEY) ?? "[]")).toEqual([{ node: "A", title: "Alpha", body: "crashed tab's words" }]);
    await vi.advanceTimersByTimeAsync(700);  // saved: nothing is left to keep
    expect(kept.m.has(KEY)).toBe(false);
  });
});
