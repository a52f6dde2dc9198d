import { describe, expect, it, vi } from "vitest";
import type { Invoke } from "../doc/ports";
import { Shell } from "./controller";
import { openRequested } from "./openRequest";
import type { Platform } from "../bridge/platform";
import { memoryStore } from "./settings";

function shellWith(answer: () => Promise<unknown>): Shell {
  const invoke = ((cmd: string) => (cmd === "shell_take_open_file" ? answer() : Promise.resolve(null))) as unknown as Invoke;
  const platform = { hasShell: true, applyZoom: vi.fn(), setTitle: vi.fn() } as unknown as Platform;
  return new Shell(invoke, platform, memoryStore(), "en-US");
}

describe("a file asked for from outside", () => {
  it.each([
    ["nothing was asked", () => Promise.resolve(null)],
    ["a back end without the command", () => Promise.reject(new Error("unknown command"))],
  ])("holds the start page back only until the answer: %s", async (_, answer) => {
    let release: () => void = () => {};
    const gate = new Promise<void>((r) => (release = r));
    const shell = shellWith(() => gate.then(answer));
    const done = openRequested(shell);
    // Already set for the page's first frame, before any answer.
    expect(shell.view.get().opening).toBe(true);
    release();
    await done;
    expect(shell.view.get().opening).toBe(false);
  });

  it("keeps the start page back while the file opens, and shows it when the open fails", async () => {
    const shell = shellWith(() => Promise.resolve("/d/essay.md"));
    let during: boolean | undefined;
    shell.openPath = async () => {
      during = shell.view.get().opening;
      throw new Error("cannot read");
    };
    await expect(openRequested(shell)).rejects.toThrow("cannot read");
    expect(during).toBe(true);
    expect(shell.view.get().opening).toBe(false);
  });
});
