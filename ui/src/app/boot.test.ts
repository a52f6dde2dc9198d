import { describe, expect, it, vi } from "vitest";
import type { Platform } from "../bridge/platform";
import type { Invoke } from "../doc/ports";
import { node, snap } from "../doc/testdoc";
import { Shell } from "../frame/controller";
import { memoryStore } from "../frame/settings";
import { makeParts } from "./boot";

function parts() {
  const invoke = vi.fn(async () => null) as unknown as Invoke;
  const platform = { hasShell: true, applyZoom: vi.fn(), setTitle: vi.fn(), setFullscreen: vi.fn() } as unknown as Platform;
  const shell = new Shell(invoke, platform, memoryStore(), "en");
  shell.session.install(snap(1, 1, [node("A"), node("B")]));
  return makeParts(shell, null, false);
}

describe("the composition root", () => {
  it("registers a handler for every command of the registry", () => {
    expect(parts().commands.unhandled()).toEqual([]);
  });

  it("opens the node picker for a command that needs a target, and runs it once one is given", () => {
    const p = parts();
    p.commands.run("goto");
    expect(p.shell.view.get().overlay?.kind).toBe("palette");
    expect(p.palette.state.get().target).toBe("goto");
    p.shell.closeOverlay();
    p.commands.run("goto", "B");
    expect(p.shell.session.focus).toBe("B");
  });
});
