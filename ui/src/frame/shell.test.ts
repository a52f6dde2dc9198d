import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ArgsOf, CommandName, EventName, Events } from "../bridge/commands";
import type { Listen } from "../bridge/listen";
import { CommandError } from "../bridge/envelope";
import type { Invoke } from "../doc/ports";
import { node, snap } from "../doc/testdoc";
import { Shell } from "./controller";
import { importDropped } from "./drop";
import { attachEvents } from "./events";
import { onAppExiting, onAppExitingFinal } from "./exit";
import type { Platform } from "../bridge/platform";
import { memoryStore } from "./settings";
import { runUpdate } from "./update";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

type Handlers = Partial<Record<CommandName, (args: never) => unknown>>;

function setup(handlers: Handlers = {}, stored: Record<string, string> = { "plumeo:lang": "en" }) {
  const calls: { command: CommandName; args: unknown }[] = [];
  const invoke = (async (command: CommandName, args: ArgsOf<CommandName>) => {
    calls.push({ command, args });
    const h = handlers[command];
    return h ? (h as (a: unknown) => unknown)(args) : null;
  }) as Invoke;
  const platform: Platform = {
    hasShell: true,
    nativeDialogs: true,
    applyZoom: vi.fn(), setFullscreen: vi.fn(), setTitle: vi.fn(), settleActive: vi.fn(),
    openUrl: vi.fn(async () => {}), reveal: vi.fn(async () => {}),
    pickOpen: vi.fn(async () => null), pickNew: vi.fn(async () => null), version: vi.fn(async () => "0.1.0"),
  };
  const store = memoryStore();
  for (const [k, v] of Object.entries(stored)) store.setItem(k, v);
  const shell = new Shell(invoke, platform, store, "en-US");
  const called = (c: CommandName) => calls.filter((x) => x.command === c).map((x) => x.args);
  const order = () => calls.map((c) => c.command);
  return { shell, platform, store, called, order };
}

const doc = snap(6, 1, [node("A", { title: "Alpha" }), node("G", { title: "坟场", role: "grave", aside: true, children: ["D"] }), node("D", { parent: "G", level: 2 })]);

describe("quitting", () => {
  it("saves, then permits the exit, and stays sealed", async () => {
    const h = setup();
    h.shell.session.install(doc);
    await onAppExiting(h.shell);
    expect(h.order()).toEqual(["exit_ack", "doc_save", "exit_now"]);
    expect(h.shell.session.queue.busy).toBe(true);
  });

  it("quits with the text in a recovery bundle when the file refuses the save", async () => {
    const h = setup({
      doc_save: () => { throw new CommandError("vx:write-failed EROFS"); },
      doc_close: () => "/d/x.vx/discarded/x-1.md",
    });
    h.shell.session.install(doc);
    await onAppExiting(h.shell);
    expect(h.order()).toContain("doc_close");
    expect(h.order()).toContain("exit_now");
    expect(h.order()).not.toContain("exit_cancel");
  });

  it("calls the quit off when neither the save nor a recovery bundle can be written", async () => {
    const h = setup({
      doc_save: () => { throw new CommandError("vx:write-failed EIO"); },
      doc_close: () => { throw new CommandError("vx:write-failed EIO"); },
    });
    h.shell.session.install(doc);
    await onAppExiting(h.shell);
    expect(h.order()).toContain("exit_cancel");
    expect(h.order()).not.toContain("exit_now");
    expect(h.shell.notices.notice?.text).toMatch(/^Your latest changes are not on the disk yet/);
    expect(h.shell.notices.notice?.ms).toBe(12000);
  });

  it("calls the quit off while a text-holding overlay is open", async () => {
    const h = setup();
    h.shell.openOverlay({ kind: "capture" });
    await onAppExiting(h.shell);
    expect(h.order()).toEqual(["exit_ack", "exit_cancel"]);
  });

  it("unseals when the exit itself fails", async () => {
    const h = setup({ exit_now: () => { throw new Error("no"); } });
    await onAppExiting(h.shell);
    expect(h.shell.session.queue.busy).toBe(false);
    expect(h.order().at(-1)).toBe("exit_cancel");
  });

  it("on the final request rescues held material edits, then exits", async () => {
    const h = setup({ doc_rescue_held: () => "/r/x.md" });
    h.shell.session.install(doc);
    await h.shell.session.hold.request(true, 6);
    h.shell.session.materials.hold(h.shell.session.materials.capture("m", { note: "n" }, 6));
    await onAppExitingFinal(h.shell);
    expect(h.called("doc_rescue_held")).toEqual([{ materials: [{ id: "m", fields: { note: "n" } }], epoch: 6 }]);
    expect(h.order().at(-1)).toBe("exit_now");
  });
});

describe("conflict chooser", () => {
  it("defaults to keep, cannot be cancelled, and reloads on r", async () => {
    const h = setup({ doc_reload: () => snap(7, 2, [node("A")]) });
    h.shell.session.install(doc);
    h.shell.openConflict();
    const o = h.shell.view.get().overlay;
    expect(o && "options" in o ? o.highlighted : -1).toBe(1);
    h.shell.chooserKey({ key: "Escape" });
    expect(h.shell.notices.notice?.text).toBe("This cannot be cancelled: reload the file or keep your edits");
    expect(h.shell.view.get().overlay?.kind).toBe("conflict");
    h.shell.chooserKey({ key: "r" });
    await vi.runAllTimersAsync();
    expect(h.called("doc_reload")).toEqual([{ chosen: true }]);
    expect(h.shell.view.get().overlay).toBeNull();
  });
});

describe("window commands", () => {
  it("toggles the language, stores it and retitles the window", () => {
    const h = setup();
    h.shell.toggleLang();
    expect(h.store.getItem("plumeo:lang")).toBe("zh");
    expect(h.platform.setTitle).toHaveBeenLastCalledWith("羽笔");
  });

  it("zooms with a short notice and stores the value", () => {
    const h = setup();
    h.shell.zoom("in");
    expect(h.shell.notices.notice).toMatchObject({ text: "Zoom 110%", ms: 1500 });
    expect(h.store.getItem("plumeo:zoom")).toBe("1.1");
  });

  it("applies a stored zoom at start without a notice", () => {
    const h = setup({}, { "plumeo:zoom": "1.3" });
    expect(h.platform.applyZoom).toHaveBeenCalledWith(1.3);
    expect(h.shell.notices.notice).toBeNull();
  });

  it("refuses links it may not open", () => {
    const h = setup();
    h.shell.openLink("file:///etc/passwd");
    expect(h.shell.notices.notice).toMatchObject({ text: "Failed to open: file:///etc/passwd", ms: 6000 });
    h.shell.openLink("example.com");
    expect(h.platform.openUrl).toHaveBeenCalledWith("https://example.com");
  });
});

describe("dropping files", () => {
  it("imports each file onto the target node", async () => {
    const h = setup();
    h.shell.session.install(doc);
    await importDropped(h.shell, ["/x/a.pdf", "/x/b.png"], "A");
    expect(h.called("material_import_file")).toEqual([{ path: "/x/a.pdf", anchor: "A" }, { path: "/x/b.png", anchor: "A" }]);
    expect(h.shell.notices.notice?.text).toBe("Imported 2 file(s) → “Alpha”");
  });

  it("refuses a node inside the graveyard", async () => {
    const h = setup();
    h.shell.session.install(doc);
    await importDropped(h.shell, ["/x/a.pdf"], "D");
    expect(h.called("material_import_file")).toEqual([]);
    expect(h.shell.notices.notice?.text).toBe("Graveyard content is read-only — restore it to edit");
  });
});

describe("updates", () => {
  it("say so when already on the latest version", async () => {
    const h = setup({ check_update: () => ({ current: "0.1.0", latest: "0.1.0", newer: false, url: "", installable: true, blocked: "", folder: "" }) });
    await runUpdate(h.shell);
    expect(h.shell.notices.notice?.text).toBe("You have the latest version (0.1.0)");
    expect(h.order()).toEqual(["check_update"]);
  });

  it("install, save and restart; a failure is shown through its code", async () => {
    const info = { current: "0.1.0", latest: "0.2.0", newer: true, url: "", installable: true, blocked: "", folder: "" } as const;
    const ok = setup({ check_update: () => info });
    await runUpdate(ok.shell);
    expect(ok.order()).toEqual(["check_update", "install_update", "restart_app"]);

    const bad = setup({ check_update: () => info, install_update: () => { throw new CommandError("vx:update-none"); } });
    await runUpdate(bad.shell);
    expect(bad.shell.notices.notice?.text).toBe("Update failed: The manifest has no newer version yet (it can take up to 5 minutes after a release)");
    expect(bad.order()).not.toContain("restart_app");
  });

  it("name the release notes while installing", async () => {
    const url = "https://github.com/plumeo/plumeo/releases/tag/v0.2.0";
    const h = setup({ check_update: () => ({ current: "0.1.0", latest: "0.2.0", newer: true, url, installable: true, blocked: "", folder: "" }) });
    const seen: string[] = [];
    const notice = h.shell.notice.bind(h.shell);
    h.shell.notice = (text: string, ms?: number) => { seen.push(text); notice(text, ms); };
    await runUpdate(h.shell);
    expect(seen).toContain(`Downloading and installing 0.2.0… Release notes of 0.2.0: ${url}`);
  });

  it("announce only what this copy can install, else the release page and why", async () => {
    const url = "https://github.com/plumeo/plumeo/releases/tag/v0.2.0";
    const cases = [
      { blocked: "build", folder: "", says: "this build was made without an update address" },
      { blocked: "copy", folder: "", says: "not installed with make install" },
      { blocked: "package", folder: "", says: "installed by the package manager" },
      { blocked: "folder", folder: "/usr/local/lib/plumeo", says: "you cannot write in /usr/local/lib/plumeo" },
    ] as const;
    for (const c of cases) {
      const h = setup({ check_update: () => ({ current: "0.1.0", latest: "0.2.0", newer: true, url, installable: false, blocked: c.blocked, folder: c.folder }) });
      await runUpdate(h.shell);
      const text = h.shell.notices.notice?.text ?? "";
      expect(text.startsWith("Version 0.2.0 is out: "), text).toBe(true);
      expect(text).toContain(c.says);
      expect(text.endsWith(`Release page: ${url}`), text).toBe(true);
      expect(h.order()).toEqual(["check_update"]);
    }
  });
});

describe("prompt overlay", () => {
  const prompt = (onConfirm: (text: string) => Promise<boolean>) =>
    ({ kind: "prompt", title: "节点标题", value: "", allowEmpty: false, busy: false, onConfirm }) as const;

  it("closes only when its action succeeded", async () => {
    const h = setup();
    let answer = false;
    h.shell.openOverlay(prompt(async () => answer));
    await h.shell.confirmPrompt("x");
    expect(h.shell.view.get().overlay?.kind).toBe("prompt");
    answer = true;
    await h.shell.confirmPrompt("x");
    expect(h.shell.view.get().overlay).toBeNull();
  });

  it("survives a document switch as stale and refuses to save its text", async () => {
    const h = setup({ doc_open: () => snap(9, 1, [node("B")]) });
    h.shell.session.install(doc);
    const onConfirm = vi.fn(async () => true);
    h.shell.openOverlay(prompt(onConfirm));
    h.shell.session.resetPerDocument();
    expect(h.shell.view.get().overlay).toMatchObject({ kind: "prompt", stale: true });
    await h.shell.confirmPrompt("text");
    expect(onConfirm).not.toHaveBeenCalled();
    expect(h.shell.notices.notice).toMatchObject({ ms: 12000 });
    expect(h.shell.notices.notice?.text).toMatch(/^This was written in the previous document/);
  });
});

describe("events", () => {
  it("reach their handlers", () => {
    const { shell } = setup();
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
