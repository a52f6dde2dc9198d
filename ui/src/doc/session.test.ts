import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Snapshot } from "../bridge/types";
import { CommandError } from "../bridge/envelope";
import { onExternalChange } from "./external";
import { fullSave } from "./fullSave";
import { onDocRefresh } from "./session";
import { harness } from "./harness";
import { node, snap } from "./testdoc";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const doc = (epoch = 6, rev = 1, body = "old") => snap(epoch, rev, [node("A", { title: "Alpha", body })]);

function writing(handlers: Parameters<typeof harness>[0] = {}) {
  const h = harness(handlers);
  h.session.install(doc());
  h.session.setSaveState("saved");
  h.editor.node = "A";
  h.editor.body = "old";
  return h;
}

describe("sending body edits", () => {
  it("sends 1.2 s after the last edit, then saves 700 ms later", async () => {
    const h = writing({ node_set_body: () => ({ structureChanged: false, newIds: [], snapshot: doc(6, 2, "new") }) });
    h.editor.type("new");
    h.session.noteEdit();
    expect(h.session.saveState).toBe("dirty");
    await vi.advanceTimersByTimeAsync(1199);
    expect(h.called("node_set_body")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.called("node_set_body")[0]?.args).toEqual({ id: "A", body: "new", epoch: 6, base: 1 });
    await vi.advanceTimersByTimeAsync(700);
    expect(h.called("doc_save")).toHaveLength(1);
    expect(h.session.saveState).toBe("saved");
  });

  it("waits while the cursor is on a heading line", async () => {
    const h = writing({ node_set_body: () => ({ structureChanged: false, newIds: [] , snapshot: doc(6, 2, "# x") }) });
    h.editor.type("# x");
    h.editor.onHeading = true;
    h.session.noteEdit();
    await vi.advanceTimersByTimeAsync(3600);
    expect(h.called("node_set_body")).toHaveLength(0);
    h.editor.onHeading = false;
    await vi.advanceTimersByTimeAsync(1200);
    expect(h.called("node_set_body")).toHaveLength(1);
  });

  it("keeps a failed write owed and blocks structural commands until it lands", async () => {
    let fail = true;
    const h = writing({
      node_set_body: () => {
        if (fail) throw new CommandError("vx:write-failed disk full");
        return { structureChanged: false, newIds: [], snapshot: doc(6, 3, "new") };
      },
    });
    h.editor.type("new");
    await h.session.sendBody();
    expect(h.session.saveState).toBe("failed");
    expect(h.session.bodies.behind).toBe(true);
    expect(await h.session.verbGate()).toBe(false);
    expect(h.notices.at(-1)).toBe(
      "The body of “Alpha” did not reach the model: The write did not reach the disk, so this change was not saved: disk full. Go back to that node and fix it — everything else is on hold until then.",
    );
    fail = false;
    expect(await h.session.verbGate()).toBe(true);
    expect(h.called("node_set_body").at(-1)?.args).toEqual({ id: "A", body: "new", epoch: 6, base: 1 });
  });
});

describe("installing snapshots", () => {
  it("ignores an older rev and replaces the editor text only when nothing is on its way", () => {
    const h = writing();
    expect(h.session.install(doc(6, 0, "stale"))).toBe(false);
    h.session.install(doc(6, 5, "from disk"));
    expect(h.editor.body).toBe("from disk");
  });

  it("asks for the whole snapshot instead of a change set made against another revision", async () => {
    const h = writing({ doc_snapshot: () => doc(6, 9, "whole") });
    const stale = { ...doc(6, 8, "x"), base: 7, nodes: [node("A", { title: "Alpha", body: "x" })], removed: [], structure: false, edgeFrom: [] };
    expect(h.session.install(stale)).toBe(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.called("doc_snapshot")).toHaveLength(1);
    expect(h.session.index?.snapshot.rev).toBe(9);
    expect(h.editor.body).toBe("whole");
  });

  it("names the revision it holds in editing commands only", async () => {
    const h = writing({ verb_apply: () => ({ focus: "A", snapshot: doc(6, 2) }), doc_save: () => null });
    await h.session.invoke("verb_apply", { verb: { kind: "rename", node: "A", title: "B" }, epoch: 6 });
    await h.session.invoke("doc_save", { epoch: 6 });
    expect(h.called("verb_apply")[0]?.args).toMatchObject({ base: 1 });
    expect(h.called("doc_save")[0]?.args).not.toHaveProperty("base");
  });

  it("closes the editor when its node is gone", () => {
    const h = writing();
    h.session.install(snap(6, 9, []));
    expect(h.editor.node).toBeNull();
    expect(h.ui.leaveWriteMode).toHaveBeenCalled();
    expect(h.session.focus).toBe("root");
  });
});

describe("external changes", () => {
  it("reload silently when nothing is pending", async () => {
    const h = writing({ doc_reload: () => doc(7, 10, "disk") });
    onExternalChange(h.session, { path: "/d/a.md", epoch: 6 });
    await vi.runAllTimersAsync();
    expect(h.called("set_conflict_hold")[0]?.args).toEqual({ held: true, epoch: 6 });
    expect(h.called("doc_reload")[0]?.args).toEqual({ chosen: false });
    expect(h.session.epoch).toBe(7);
    // Nothing was unsaved, so no discarded copy is spoken of.
    expect(h.notices).toContain("Took the version on disk: another program changed the file, and nothing here was unsaved");
    expect(h.ui.openConflict).not.toHaveBeenCalled();
  });

  it("ask the writer when unsent text is in the editor", async () => {
    const h = writing();
    h.editor.type("mine");
    onExternalChange(h.session, { path: "/d/a.md", epoch: 6 });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.ui.openConflict).toHaveBeenCalled();
    expect(h.called("doc_reload")).toHaveLength(0);
    expect(h.session.hold.held).toBe(true);
  });

  it("handle only the newest of several future epochs, once it is installed", async () => {
    const h = writing();
    h.editor.type("mine");
    onExternalChange(h.session, { path: "/d/a.md", epoch: 7 });
    onExternalChange(h.session, { path: "/d/a.md", epoch: 8 });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.ui.openConflict).not.toHaveBeenCalled();
    h.session.install(doc(7, 20, "mine"));
    await vi.advanceTimersByTimeAsync(0);
    expect(h.ui.openConflict).not.toHaveBeenCalled();
    h.session.install(doc(8, 21, "mine"));
    await vi.advanceTimersByTimeAsync(0);
    expect(h.ui.openConflict).toHaveBeenCalledOnce();
  });

  it("defer the conflict dialog while a text overlay is open", async () => {
    const h = writing();
    vi.mocked(h.ui.textOverlayOpen).mockReturnValue(true);
    h.editor.type("mine");
    onExternalChange(h.session, { epoch: 6 });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.ui.openConflict).not.toHaveBeenCalled();
    expect(h.session.conflictPending).toBe(true);
  });
});

describe("refresh events", () => {
  it("install a capture only for the open document", () => {
    const h = writing();
    const other: Snapshot = { ...doc(6, 30), path: "/d/other.md" };
    onDocRefresh(h.session, other);
    expect(h.session.index?.snapshot.rev).toBe(1);
    onDocRefresh(h.session, doc(6, 31, "captured"));
    expect(h.session.index?.snapshot.rev).toBe(31);
  });
});

describe("title edits", () => {
  it("rename once per change, never role nodes or the root", async () => {
    const h = writing({ verb_apply: () => ({ snapshot: doc(6, 4), focus: "A" }) });
    h.editor.title = "Alpha";
    expect(await h.session.commitTitle()).toBe(true);
    expect(h.called("verb_apply")).toHaveLength(0);
    h.editor.title = "Beta";
    await Promise.all([h.session.commitTitle(), h.session.commitTitle()]);
    expect(h.called("verb_apply").map((c) => c.args)).toEqual([{ verb: { kind: "rename", node: "A", title: "Beta" }, epoch: 6, base: 1 }]);
    expect(h.session.renamesPending).toBe(false);

    h.session.install(snap(6, 5, [node("I", { role: "inbox", aside: true })]));
    h.editor.node = "I";
    h.editor.title = "Renamed inbox";
    expect(await h.session.commitTitle()).toBe(true);
    expect(h.called("verb_apply")).toHaveLength(1);
  });

  it("a failed rename stays pending and fails the full save", async () => {
    const h = writing({ verb_apply: () => { throw new CommandError("vx:role-node-fixed"); } });
    h.editor.title = "Beta";
    expect(await fullSave(h.session)).toEqual({ ok: false, saved: false });
    expect(h.session.saveState).toBe("failed");
    expect(h.session.renamesPending).toBe(true);
    expect(h.called("doc_save")).toHaveLength(0);
  });
});

describe("a title typed and left in the field", () => {
  it("is renamed 1.2 s after the last keystroke and saved 700 ms later; a composition waits for its end", async () => {
    const h = writing({ verb_apply: () => ({ snapshot: snap(6, 4, [node("A", { title: "Beta", body: "old" })]), focus: "A" }) });
    h.editor.title = "Be";
    h.session.noteTitleEdit(false);
    await vi.advanceTimersByTimeAsync(1000);
    h.editor.title = "Beta";
    h.session.noteTitleEdit(true);
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.called("verb_apply")).toHaveLength(0);
    // Saves while the field differs from the title leave the document dirty.
    expect(h.session.saveState).toBe("dirty");
    h.session.noteTitleEdit(false);
    await vi.advanceTimersByTimeAsync(1200);
    expect(h.called("verb_apply").map((c) => c.args)).toEqual([{ verb: { kind: "rename", node: "A", title: "Beta" }, epoch: 6, base: 1 }]);
    const saves = h.called("doc_save").length;
    await vi.advanceTimersByTimeAsync(700);
    expect(h.called("doc_save")).toHaveLength(saves + 1);
    expect(h.session.saveState).toBe("saved");
  });

  it("leaves with the closing page, each rename asking for the save itself", () => {
    const h = writing();
    h.session.titles.record("B", "Gamma");
    h.editor.title = "Beta";
    const sent: { command: string; args: unknown }[] = [];
    expect(h.session.sendOnClose((command, args) => (sent.push({ command, args }), true))).toBe(true);
    expect(sent).toEqual([
      { command: "verb_apply", args: { verb: { kind: "rename", node: "B", title: "Gamma" }, epoch: 6, save: true } },
      { command: "verb_apply", args: { verb: { kind: "rename", node: "A", title: "Beta" }, epoch: 6, save: true } },
    ]);
    // The field back at the node's title owes nothing.
    h.session.titles.reset();
    h.editor.title = "Alpha";
    sent.length = 0;
    h.session.sendOnClose((command, args) => (sent.push({ command, args }), true));
    expect(sent).toEqual([]);
  });
});
