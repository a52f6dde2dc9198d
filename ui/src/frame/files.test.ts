import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ArgsOf, CommandName, DirListing } from "../bridge/commands";
import { CommandError } from "../bridge/envelope";
import type { Invoke } from "../doc/ports";
import { node, snap } from "../doc/testdoc";
import { setActiveLang } from "../i18n/active";
import { Shell } from "./controller";
import { defaultRow, fileOptions, folderOf, newFilePath } from "./files";
import { pagePlatform, type Platform } from "../bridge/platform";
import { memoryStore } from "./settings";

// A small folder tree as `shell_list_dir` would list it.
const TREE: Record<string, DirListing> = {
  "/h": {
    path: "/h", parent: "/",
    entries: [
      { name: "essays", path: "/h/essays", dir: true },
      { name: "notes", path: "/h/notes", dir: true },
      { name: "todo.vx", path: "/h/todo.vx", dir: true },
      { name: "todo.md", path: "/h/todo.md", dir: false },
    ],
  },
  "/h/essays": {
    path: "/h/essays", parent: "/h",
    entries: [{ name: "on-walls.md", path: "/h/essays/on-walls.md", dir: false }],
  },
  "/h/notes": { path: "/h/notes", parent: "/h", entries: [] },
  "/": { path: "/", parent: null, entries: [{ name: "h", path: "/h", dir: true }] },
};

function setup(stored: Record<string, string> = {}) {
  const calls: { command: CommandName; args: unknown }[] = [];
  let listDelay: Promise<void> = Promise.resolve();
  const invoke = (async (command: CommandName, args: ArgsOf<CommandName>) => {
    calls.push({ command, args });
    switch (command) {
      case "shell_list_dir": {
        await listDelay;
        const path = (args as { path?: string }).path ?? "/h";
        const listing = TREE[path];
        if (!listing) throw new CommandError(`cannot list ${path}: No such file or directory`);
        return listing;
      }
      case "shell_path_exists": {
        const path = (args as { path: string }).path;
        return Object.values(TREE).some((l) => l.entries.some((e) => e.path === path));
      }
      case "doc_open":
      case "doc_new":
        return snap(3, 1, [node("A")], (args as { path: string }).path);
      default:
        return null;
    }
  }) as Invoke;
  const platform: Platform = {
    hasShell: true,
    nativeDialogs: false,
    applyZoom: vi.fn(), setFullscreen: vi.fn(), setTitle: vi.fn(), settleActive: vi.fn(),
    openUrl: vi.fn(async () => {}), reveal: vi.fn(async () => {}),
    pickOpen: vi.fn(async () => null), pickNew: vi.fn(async () => null), version: vi.fn(async () => "0.1.0"),
  };
  const store = memoryStore();
  store.setItem("plumeo:lang", "en");
  for (const [k, v] of Object.entries(stored)) store.setItem(k, v);
  const shell = new Shell(invoke, platform, store, "en-US");
  const overlay = () => {
    const o = shell.view.get().overlay;
    if (!o || o.kind !== "files") throw new Error(`expected the file chooser, found ${o?.kind ?? "nothing"}`);
    return o;
  };
  const labels = () => overlay().options.map((o) => o.label);
  const lit = () => overlay().options[overlay().highlighted]?.label;
  const called = (c: CommandName) => calls.filter((x) => x.command === c).map((x) => x.args);
  const settle = () => new Promise((r) => setTimeout(r, 0));
  const slowLists = () => {
    let release = () => {};
    listDelay = new Promise((r) => (release = r));
    return () => release();
  };
  return { shell, platform, overlay, labels, lit, called, settle, slowLists };
}

describe("file chooser rows", () => {
  beforeEach(() => setActiveLang("en"));

  it("list up, folders and files when opening, with the first file lit", () => {
    const options = fileOptions(TREE["/h"]!, "open");
    expect(options.map((o) => o.label)).toEqual(["Up one folder", "essays/", "notes/", "todo.md"]);
    expect(defaultRow(options, "open")).toBe(3);
  });

  it("offer a new file here and folders only when naming a new file", () => {
    const options = fileOptions(TREE["/h"]!, "new");
    expect(options.map((o) => o.label)).toEqual(["New file in this folder…", "Up one folder", "essays/", "notes/"]);
    expect(defaultRow(options, "new")).toBe(0);
  });

  it("show a name that is not UTF-8 with the reason, never as a file or folder to open", () => {
    const listing: DirListing = {
      path: "/h", parent: null,
      entries: [
        { name: "caf\uFFFD", path: "/h/caf\uFFFD", dir: true, notOpenable: "name-not-utf8" },
        { name: "caf\uFFFD.md", path: "/h/caf\uFFFD.md", dir: false, notOpenable: "name-not-utf8" },
        { name: "todo.md", path: "/h/todo.md", dir: false },
      ],
    };
    const reason = (name: string) => `${name} (cannot be opened: the name is not valid UTF-8; rename it first)`;
    const open = fileOptions(listing, "open");
    expect(open.map((o) => o.label)).toEqual([reason("caf\uFFFD"), reason("caf\uFFFD.md"), "todo.md"]);
    expect(open.filter((o) => o.id.startsWith("f:") || o.id.startsWith("d:")).map((o) => o.label)).toEqual(["todo.md"]);
    expect(defaultRow(open, "open")).toBe(2);
    expect(fileOptions(listing, "new").map((o) => o.label)).toEqual(["New file in this folder…", reason("caf\uFFFD")]);
  });

  it("have no up row at the root, and light the folder we came up from", () => {
    const options = fileOptions(TREE["/"]!, "open");
    expect(options.map((o) => o.label)).toEqual(["h/"]);
    expect(defaultRow(fileOptions(TREE["/h"]!, "open"), "open", "/h/notes")).toBe(2);
  });

  it("join a plain file name to the folder and refuse names with a slash", () => {
    expect(newFilePath("/h/notes", "  essay ")).toBe("/h/notes/essay");
    expect(newFilePath("/", "a.md")).toBe("/a.md");
    expect(newFilePath("/h", "x/y.md")).toBeNull();
    expect(newFilePath("/h", "  ")).toBeNull();
    expect(newFilePath("/h", "..")).toBeNull();
    expect(folderOf("/h/essays/a.md")).toBe("/h/essays");
    expect(folderOf("/a.md")).toBe("/");
  });
});

describe("opening through the page's chooser", () => {
  it("starts in the home folder, walks in and opens the picked file", async () => {
    const h = setup();
    await h.shell.openDocument();
    expect(h.called("shell_list_dir")).toEqual([{}]);
    expect(h.overlay().detail).toBe("/h");
    h.shell.chooserKey({ key: "2" });
    await h.settle();
    expect(h.overlay().detail).toBe("/h/essays");
    expect(h.lit()).toBe("on-walls.md");
    h.shell.chooserKey({ key: "Enter" });
    await h.settle();
    expect(h.shell.view.get().overlay).toBeNull();
    expect(h.called("doc_open")).toEqual([{ path: "/h/essays/on-walls.md", outline: true }]);
    expect(h.shell.session.path).toBe("/h/essays/on-walls.md");
    expect(h.platform.pickOpen).not.toHaveBeenCalled();
  });

  it("goes up with Backspace, lighting the folder it left, and says when a folder is empty", async () => {
    const h = setup();
    await h.shell.openDocument();
    h.shell.chooserKey({ key: "3" });
    await h.settle();
    expect(h.overlay().detail).toBe("/h/notes");
    expect(h.labels()).toEqual(["Up one folder"]);
    h.shell.chooserKey({ key: "Backspace" });
    await h.settle();
    expect(h.overlay().detail).toBe("/h");
    expect(h.lit()).toBe("notes/");
    h.shell.chooserKey({ key: "Backspace" });
    await h.settle();
    expect(h.overlay().detail).toBe("/");
    expect(h.overlay().empty).toBeUndefined();
  });

  it("starts beside the last document and falls back to home when that folder is gone", async () => {
    const near = setup({ "plumeo:lastFile": "/h/essays/on-walls.md" });
    await near.shell.openDocument();
    expect(near.overlay().detail).toBe("/h/essays");

    const gone = setup({ "plumeo:lastFile": "/gone/a.md" });
    await gone.shell.openDocument();
    expect(gone.called("shell_list_dir")).toEqual([{ path: "/gone" }, {}]);
    expect(gone.overlay().detail).toBe("/h");
  });

  it("drops a late listing when the writer cancelled meanwhile", async () => {
    const h = setup();
    await h.shell.openDocument();
    const release = h.slowLists();
    h.shell.chooserKey({ key: "2" });
    h.shell.chooserKey({ key: "Escape" });
    expect(h.shell.view.get().overlay).toBeNull();
    release();
    await h.settle();
    expect(h.shell.view.get().overlay).toBeNull();
  });

  it("never replaces another chooser that took its place", async () => {
    const h = setup();
    await h.shell.openDocument();
    const release = h.slowLists();
    h.shell.chooserKey({ key: "2" });
    h.shell.openRecent();
    release();
    await h.settle();
    expect(h.shell.view.get().overlay?.kind).toBe("recent");
  });
});

describe("creating through the page's chooser", () => {
  it("asks for a name in the shown folder and creates the file there", async () => {
    const h = setup();
    await h.shell.newDocument();
    h.shell.chooserKey({ key: "3" });
    await h.settle();
    expect(h.overlay().detail).toBe("/h/essays");
    h.shell.chooserKey({ key: "Enter" });
    const prompt = h.shell.view.get().overlay;
    expect(prompt?.kind === "prompt" && prompt.title).toBe("Name of the new file (in /h/essays)");
    expect(prompt?.kind === "prompt" && prompt.value).toBe("Untitled.md");
    await h.shell.confirmPrompt("second");
    await h.settle();
    expect(h.shell.view.get().overlay).toBeNull();
    expect(h.called("doc_new")).toEqual([{ path: "/h/essays/second.md" }]);
  });

  it("asks before a new document replaces an existing file, named with its final extension", async () => {
    const h = setup();
    await h.shell.newDocument();
    h.shell.chooserKey({ key: "Enter" });
    const typed = h.shell.confirmPrompt("todo");
    await h.settle();
    const confirm = h.shell.view.get().overlay;
    expect(confirm?.kind).toBe("confirm");
    expect(confirm && "options" in confirm && [confirm.title, confirm.detail]).toEqual([
      "“todo.md” already exists. Replace it with a new document?", "/h/todo.md",
    ]);
    // Enter alone keeps the file.
    h.shell.chooserKey({ key: "Enter" });
    await typed;
    expect(h.shell.view.get().overlay).toBeNull();
    expect(h.called("doc_new")).toEqual([]);

    await h.shell.newDocument();
    h.shell.chooserKey({ key: "Enter" });
    const again = h.shell.confirmPrompt("todo.md");
    await h.settle();
    h.shell.chooserKey({ key: "r" });
    await again;
    await h.settle();
    expect(h.called("doc_new")).toEqual([{ path: "/h/todo.md" }]);
  });

  it("asks the same in the window, whose dialog answered before the extension was added", async () => {
    const h = setup();
    const platform = { ...h.platform, nativeDialogs: true, pickNew: vi.fn(async () => "/h/todo") };
    Object.assign(h.shell, { platform });
    const made = h.shell.newDocument();
    await h.settle();
    expect(h.shell.view.get().overlay?.kind).toBe("confirm");
    h.shell.chooserKey({ key: "Escape" });
    await made;
    expect(h.called("doc_new")).toEqual([]);
  });

  it("keeps the prompt open and says why when the name holds a slash", async () => {
    const h = setup();
    await h.shell.newDocument();
    h.shell.chooserKey({ key: "Enter" });
    await h.shell.confirmPrompt("a/b.md");
    expect(h.shell.view.get().overlay?.kind).toBe("prompt");
    expect(h.shell.notices.notice?.text).toBe("A file name cannot be empty or contain /");
    expect(h.called("doc_new")).toEqual([]);
  });
});

describe("browser mode's platform", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("opens links in a new tab instead of asking the back end", async () => {
    const open = vi.fn();
    vi.stubGlobal("window", { open });
    const invoke = vi.fn(async () => null) as unknown as Invoke;
    const platform = pagePlatform(invoke, true, false);
    await platform.openUrl("https://example.org/");
    expect(open).toHaveBeenCalledWith("https://example.org/", "_blank", "noopener");
    expect(invoke).not.toHaveBeenCalled();
    expect(platform.nativeDialogs).toBe(false);
  });

  it("leaves links to the window's opener on the desktop", async () => {
    const invoke = vi.fn(async () => null) as unknown as Invoke;
    const platform = pagePlatform(invoke, true, true);
    await platform.openUrl("https://example.org/");
    expect(invoke).toHaveBeenCalledWith("shell_open_url", { url: "https://example.org/" });
    expect(platform.nativeDialogs).toBe(true);
  });
});
