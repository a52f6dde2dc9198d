import { describe, expect, it, vi } from "vitest";
import { classifyExternalChange, HoldChain, keepNewest, localWorkPending, type LocalWork } from "./conflict";
import { afterAutoSave, afterChange, afterFullSave } from "./saveState";

describe("external-change events", () => {
  const open = { path: "/d/a.md", epoch: 6 };
  it.each([
    ["no document open", null, { path: "/d/a.md", epoch: 6 }, "ignore"],
    ["another path", open, { path: "/d/b.md", epoch: 6 }, "ignore"],
    ["older epoch", open, { path: "/d/a.md", epoch: 5 }, "ignore"],
    ["same epoch", open, { path: "/d/a.md", epoch: 6 }, "now"],
    ["no path counts as the open one", open, { epoch: 6 }, "now"],
    ["newer epoch waits for its snapshot", open, { path: "/d/a.md", epoch: 8 }, "defer"],
  ] as const)("%s", (_n, doc, ev, want) => expect(classifyExternalChange(doc, ev)).toBe(want));

  it("remembers only the newest deferred event", () => {
    let held = keepNewest(null, { epoch: 7 });
    held = keepNewest(held, { epoch: 8 });
    held = keepNewest(held, { epoch: 7 });
    expect(held.epoch).toBe(8);
  });
});

describe("local work", () => {
  const idle: LocalWork = {
    editorUnsent: false, bodyInFlight: false, bodyOwed: false, materialPending: false,
    materialOwed: false, mutationInFlight: false, titleDiffers: false, renamePending: false,
    saveState: "saved",
  };
  it("is pending when any one thing is not with the back end", () => {
    expect(localWorkPending(idle)).toBe(false);
    for (const key of Object.keys(idle) as (keyof LocalWork)[]) {
      if (key === "saveState") continue;
      expect(localWorkPending({ ...idle, [key]: true }), key).toBe(true);
    }
    for (const s of ["dirty", "saving", "failed"] as const) expect(localWorkPending({ ...idle, saveState: s })).toBe(true);
  });
});

describe("hold chain", () => {
  it("marks held at once and follows the back end's answer", async () => {
    const send = vi.fn(async () => null);
    const chain = new HoldChain(send, () => 3);
    const asked = chain.request(true, 3);
    expect(chain.held).toBe(true);
    expect(await asked).toBe(true);
    expect(await chain.request(false, 3)).toBe(true);
    expect(chain.held).toBe(false);
  });

  it("drops a request superseded before its turn, and one for a moved epoch", async () => {
    const send = vi.fn(async () => null);
    let epoch = 3;
    const chain = new HoldChain(send, () => epoch);
    const first = chain.request(true, 3);
    const second = chain.request(false, 3);
    expect(await first).toBe(false);
    expect(await second).toBe(true);
    expect(send).toHaveBeenCalledOnce();
    epoch = 4;
    expect(await chain.request(true, 3)).toBe(false);
  });

  it("leaves the conflict held when a request fails", async () => {
    const chain = new HoldChain(async () => { throw new Error("vx:stale-document"); }, () => 3);
    expect(await chain.request(false, 3)).toBe(false);
    expect(chain.held).toBe(true);
  });
});

describe("save state", () => {
  const none = { bodiesOwed: false, materialsOwed: false, materialsPending: false, titleDiffers: false, renamesPending: false };
  it("moves by its events", () => {
    expect(afterChange("saved")).toBe("dirty");
    expect(afterChange("saving")).toBe("saving");
    expect(afterAutoSave(true, none)).toBe("saved");
    expect(afterAutoSave(false, none)).toBe("failed");
    expect(afterAutoSave(true, { ...none, bodiesOwed: true })).toBe("failed");
    expect(afterAutoSave(true, { ...none, renamesPending: true })).toBe("dirty");
    expect(afterFullSave("unsettled")).toBe("dirty");
  });
});
