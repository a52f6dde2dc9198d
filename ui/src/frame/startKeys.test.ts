import { describe, expect, it, vi } from "vitest";
import type { Invoke } from "../doc/ports";
import { Shell } from "./controller";
import { startPageKey, type KeyInput } from "./startKeys";
import type { Platform } from "../bridge/platform";
import { memoryStore } from "./settings";

function makeShell(hasShell = true) {
  const invoke = vi.fn(async () => null) as unknown as Invoke;
  const platform = {
    hasShell, applyZoom: vi.fn(), setTitle: vi.fn(), setFullscreen: vi.fn(), settleActive: vi.fn(),
    pickOpen: vi.fn(async () => null), pickNew: vi.fn(async () => null),
  } as unknown as Platform;
  const store = memoryStore();
  store.setItem("plumeo:recent", JSON.stringify([{ path: "/d/r.md", name: "r.md" }]));
  return { shell: new Shell(invoke, platform, store, "en"), platform, invoke };
}
const key = (k: string, over: Partial<KeyInput> = {}): KeyInput => ({ key: k, ctrl: false, shift: false, alt: false, meta: false, composing: false, ...over });

describe("start page keys", () => {
  it("run start page actions and leave them alone in a static preview", () => {
    const { shell } = makeShell();
    expect(startPageKey(shell, key("j"))).toBe(true);
    expect(shell.view.get().startHighlight).toBe(1);
    expect(startPageKey(shell, key("x", { ctrl: true }))).toBe(false);
    expect(startPageKey(makeShell(false).shell, key("n"))).toBe(false);
  });

  it("ignore keys during input composition", () => {
    const { shell } = makeShell();
    expect(startPageKey(shell, key("j", { composing: true }))).toBe(false);
  });
});
