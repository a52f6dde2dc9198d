import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CommandError } from "../bridge/envelope";
import { harness } from "../doc/harness";
import { node, snap } from "../doc/testdoc";
import { captureKind, saveCapture } from "./capture";
import { DoubleAlt } from "./doubleAlt";

describe("double Alt", () => {
  it("opens on two releases within 400 ms, and a third release opens nothing more", () => {
    const d = new DoubleAlt();
    expect(d.keyUp("Alt", false, 1000, true)).toBe(false);
    expect(d.keyUp("Alt", false, 1399, true)).toBe(true);
    expect(d.keyUp("Alt", false, 1500, false)).toBe(false);
  });

  it.each<[string, () => boolean]>([
    ["too slow", () => { const d = new DoubleAlt(); d.keyUp("Alt", false, 0, true); return d.keyUp("Alt", false, 400, true); }],
    ["another key between", () => { const d = new DoubleAlt(); d.keyUp("Alt", false, 0, true); d.keyUp("a", false, 50, true); return d.keyUp("Alt", false, 100, true); }],
    ["with another modifier", () => { const d = new DoubleAlt(); d.keyUp("Alt", false, 0, true); return d.keyUp("Alt", true, 100, true); }],
    ["an overlay is open", () => { const d = new DoubleAlt(); d.keyUp("Alt", false, 0, false); return d.keyUp("Alt", false, 100, false); }],
  ])("does not open: %s", (_n, run) => expect(run()).toBe(false));
});

describe("capture", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each<[string, "idea" | "question", string]>([
    ["?why", "idea", "question"], ["  ？为什么", "idea", "question"], ["plain", "question", "question"], ["plain", "idea", "idea"],
  ])("%s chosen %s → %s", (text, chosen, want) => expect(captureKind(text, chosen)).toBe(want));

  it("saves into the document and installs the answer", async () => {
    const h = harness({ doc_capture: () => ({ snapshot: snap(3, 9, [node("I", { role: "inbox", aside: true })]), focus: "X" }) });
    h.session.install(snap(3, 1));
    expect(await saveCapture(h.session, "？真的吗", "idea")).toEqual({ ok: true });
    expect(h.called("doc_capture")[0]?.args).toEqual({ text: "？真的吗", kind: "question", epoch: 3, base: 1 });
    expect(h.session.index?.snapshot.rev).toBe(9);
  });

  it("skips empty text and reports a failure with the retry hint", async () => {
    const h = harness({ doc_capture: () => { throw new CommandError("vx:conflict-held"); } });
    h.session.install(snap(3, 1));
    expect(await saveCapture(h.session, "  ", "idea")).toBeNull();
    const r = await saveCapture(h.session, "idea", "idea");
    expect(r).toEqual({ ok: false, message: "Not saved: The file changed outside Plumeo: keep your edits or reload it before anything is written — Enter to retry, Esc to drop it" });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.ui.openConflict).toHaveBeenCalled();
  });
});
