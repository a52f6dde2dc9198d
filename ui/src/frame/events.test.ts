import { describe, expect, it, vi } from "vitest";
import type { EventName, Events } from "../bridge/commands";
import type { Invoke } from "../doc/ports";
import { Shell } from "./controller";
import type { Listen } from "../bridge/listen";
import { attachEvents } from "./events";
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
