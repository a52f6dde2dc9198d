import { describe, expect, it, vi } from "vitest";
import type { EventName, Events } from "../bridge/commands";
import type { Invoke } from "../doc/ports";
import { node, snap } from "../doc/testdoc";
import { Shell } from "./controller";
import { attachEvents, type Listen } from "./events";
import { shellKey, type KeyInput } from "./keys";
import type { Platform } from "./platform";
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

describe("window keys", () => {
  it("run start page actions and leave them alone in a static preview", () => {
    const { shell } = makeShell();
    expect(shellKey(shell, key("j"))).toBe(true);
    expect(shell.view.get().startHighlight).toBe(1);
    expect(shellKey(shell, key("x", { ctrl: true }))).toBe(false);
    expect(shellKey(makeShell(false).shell, key("n"))).toBe(false);
  });

  it("zoom, toggle zen and open the palette in a document", () => {
    const { shell, platform } = makeShell();
    shell.session.install(snap(1, 1, [node("A")]));
    expect(shellKey(shell, key("=", { ctrl: true }))).toBe(true);
    expect(shell.view.get().zoom).toBe(1.1);
    expect(shellKey(shell, key("Enter", { ctrl: true, shift: true }))).toBe(true);
    expect(platform.setFullscreen).toHaveBeenCalledWith(true);
    expect(shellKey(shell, key("k", { ctrl: true }))).toBe(true);
    expect(shell.view.get().overlay?.kind).toBe("palette");
    expect(shellKey(shell, key("Escape"))).toBe(true);
    expect(shell.view.get().overlay).toBeNull();
  });

  it("give every key to an open chooser", () => {
    const { shell } = makeShell();
    shell.openRecent();
    expect(shellKey(shell, key("k", { ctrl: true }))).toBe(false);
    expect(shell.view.get().overlay?.kind).toBe("recent");
    expect(shellKey(shell, key("Escape"))).toBe(true);
    expect(shell.view.get().overlay).toBeNull();
  });

  it("ignore keys during input composition", () => {
    const { shell } = makeShell();
    expect(shellKey(shell, key("j", { composing: true }))).toBe(false);
  });
});

describe("events", () => {
  it("reach their handlers", () => {
    const { shell } = makeShell();
    const handlers = new Map<string, (p: unknown) => void>();
    const listen = ((event: EventName, h: (p: unknown) => void) => {
      handlers.set(event, h);
      return () => handlers.delete(event);
    }) as Listen;
    const stop = attachEvents(shell, listen);
    const emit = <E extends EventName>(e: E, p: Events[E]) => handlers.get(e)?.(p);
    emit("vokko-mask", { masked: true });
    expect(shell.view.get().masked).toBe(true);
    emit("update-progress", { v: "0.2.0", pct: 42 });
    expect(shell.notices.notice).toMatchObject({ text: "0.2.0 downloading 42%", ms: 10000 });
    stop();
    expect(handlers.size).toBe(0);
  });
});
