import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ArgsOf, CommandName } from "../bridge/commands";
import { CommandError } from "../bridge/envelope";
import type { Invoke } from "../doc/ports";
import { makeParts } from "../app/boot";
import { KeyHandler } from "../app/keyHandler";
import type { KeyPress } from "../keys/combo";
import { Shell } from "../frame/controller";
import type { Platform } from "../bridge/platform";
import { memoryStore } from "../frame/settings";
import type { PromptOverlay, ChooserOverlay } from "../frame/view";
import { outlineIndex, outlineSnapshot } from "./fixture";
import { neighbourOf } from "./outline";
import { treeOf } from "./tree";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const DOC = `
A body=text
  A1 body=x
  A2
B
I role=inbox aside
G role=grave aside
  G1
`;

type Handlers = Partial<Record<CommandName, (args: never) => unknown>>;

function setup(handlers: Handlers = {}) {
  const calls: { command: CommandName; args: unknown }[] = [];
  const invoke = (async (command: CommandName, args: ArgsOf<CommandName>) => {
    calls.push({ command, args });
    const h = handlers[command];
    return h ? (h as (a: unknown) => unknown)(args) : null;
  }) as Invoke;
  const platform = {
    hasShell: true, applyZoom: vi.fn(), setFullscreen: vi.fn(), setTitle: vi.fn(), settleActive: vi.fn(),
    openUrl: vi.fn(), reveal: vi.fn(async () => {}), pickOpen: vi.fn(), pickNew: vi.fn(), version: vi.fn(),
  } as unknown as Platform;
  const store = memoryStore();
  store.setItem("plumeo:lang", "en");
  const shell = new Shell(invoke, platform, store, "en-US");
  const parts = makeParts(shell, null, false);
  shell.session.install(outlineSnapshot(DOC, 3, 1));
  shell.session.setFocus("A");
  const keys = new KeyHandler(parts);
  let clock = 0;
  const press = (key: string, mods: Partial<KeyPress> = {}) =>
    keys.keyDown({ key, ctrl: false, shift: false, alt: false, meta: false, composing: false, ...mods }, (clock += 100));
  const sent = (c: CommandName) => calls.filter((x) => x.command === c).map((x) => x.args);
  const overlay = () => shell.view.get().overlay;
  const notice = () => shell.notices.notice?.text;
  return { shell, palette: parts.palette, press, sent, overlay, notice, o: parts.outline };
}

const answer = (focus: string) => () => ({ snapshot: outlineSnapshot(`${DOC}\nN`, 3, 2), focus });

describe("keys while a book's text is on its way", () => {
  function opening() {
    const h = setup();
    const s = h.shell.session;
    const whole = outlineSnapshot(DOC, 4, 1);
    s.install({ ...whole, outlineOnly: true, nodes: whole.nodes.map((n) => ({ ...n, body: "" })) });
    let textIn = () => {};
    const done = s.queue.run(() => new Promise<void>((resolve) => (textIn = resolve)));
    const arrive = async (text: boolean) => {
      if (text) s.install(whole);
      else {
        s.resetPerDocument();
        s.unload();
      }
      await vi.advanceTimersByTimeAsync(0);
      textIn();
      await done;
      await vi.advanceTimersByTimeAsync(10);
    };
    return { ...h, arrive };
  }

  it("moves at once; other presses wait for the text, then are read in order", async () => {
    const h = opening();
    h.press("j");
    expect(h.shell.session.focus).toBe("A1");
    h.press("s");
    h.press("j");
    await vi.advanceTimersByTimeAsync(10);
    expect(h.overlay()).toBeNull();
    expect(h.shell.session.focus).toBe("A1");
    await h.arrive(true);
    expect(h.overlay()?.kind).toBe("palette");
  });

  it("reads presses after Enter in write mode, never as structure commands", async () => {
    const h = opening();
    h.press("Enter");
    h.press("d");
    h.press("d");
    await h.arrive(true);
    expect(h.shell.view.get().writing).toBe(true);
    expect(h.sent("node_graveyard")).toEqual([]);
  });

  it("opens write mode once the text is in, not on the outline's empty bodies", async () => {
    const h = opening();
    h.press("Enter");
    await vi.advanceTimersByTimeAsync(10);
    expect(h.shell.view.get().writing).toBe(false);
    await h.arrive(true);
    expect(h.shell.view.get().writing).toBe(true);
  });

  it("drops the waiting presses when the text never comes", async () => {
    const h = opening();
    h.press("s");
    await h.arrive(false);
    expect(h.overlay()).toBeNull();
  });
});

describe("keys in structure mode", () => {
  it("j, k and g g move the focus; G goes to the last node", () => {
    const h = setup();
    h.press("j");
    expect(h.shell.session.focus).toBe("A1");
    h.press("G", { shift: true });
    expect(h.shell.session.focus).toBe("G1");
    h.press("g");
    h.press("g");
    expect(h.shell.session.focus).toBe("root");
  });

  it("h on the zoom root does nothing, and g g goes to the zoom root", () => {
    const h = setup();
    h.o.zoomIn();
    h.press("h");
    expect(h.shell.session.focus).toBe("A");
    h.press("j");
    h.press("g");
    h.press("g");
    expect(h.shell.session.focus).toBe("A");
  });

  it("composition never produces a command", () => {
    const h = setup();
    expect(h.press("j", { composing: true })).toBe(false);
    expect(h.shell.session.focus).toBe("A");
  });

  it("Enter writes, except inside the graveyard", () => {
    const h = setup();
    h.shell.session.setFocus("G1");
    h.press("Enter");
    expect(h.shell.view.get().writing).toBe(false);
    expect(h.notice()).toBe("Graveyard content is read-only — restore it to edit");
    h.shell.session.setFocus("B");
    h.press("Enter");
    expect(h.shell.view.get().writing).toBe(true);
    h.press("Escape");
    expect(h.shell.view.get().writing).toBe(false);
  });

  it("s opens the palette as a node picker for goto; : opens it with a section prefix", () => {
    const h = setup();
    h.press("s");
    expect(h.overlay()?.kind).toBe("palette");
    expect(h.palette.state.get()).toMatchObject({ target: "goto", scope: "structure" });
    h.press("Escape");
    h.press(":", { shift: true });
    expect(h.palette.state.get()).toMatchObject({ target: null, query: ":" });
  });
});

describe("structural commands", () => {
  it("o asks for a title and sends add; the answer's focus is taken and a save follows", async () => {
    const h = setup({ verb_apply: answer("N") });
    h.press("o");
    const prompt = h.overlay() as PromptOverlay;
    expect(prompt.title).toBe("Title of the new sibling");
    await h.shell.confirmPrompt("  New  ");
    expect(h.sent("verb_apply")).toEqual([{ verb: { kind: "add", node: "A", title: "  New  " }, epoch: 3, base: 1 }]);
    expect(h.shell.session.focus).toBe("N");
    expect(h.overlay()).toBeNull();
    await vi.advanceTimersByTimeAsync(700);
    expect(h.sent("doc_save")).toHaveLength(1);
  });

  it("add on the root is refused in the front end", () => {
    const h = setup();
    h.shell.session.setFocus("root");
    h.press("o");
    expect(h.overlay()).toBeNull();
    expect(h.notice()).toBe("The file root has no siblings — add a child instead");
  });

  it("a failed verb keeps the prompt open with the error shown", async () => {
    const h = setup({ verb_apply: () => { throw new CommandError("already at max depth"); } });
    h.press("n");
    await h.shell.confirmPrompt("x");
    expect(h.overlay()?.kind).toBe("prompt");
    expect(h.notice()).toBe("Already at the deepest level (a level-6 heading): it cannot go further down");
  });

  it("merge is refused without a call when the next sibling holds a role node", async () => {
    const h = setup();
    h.shell.session.setFocus("B");
    expect(await h.o.plain("merge")).toBe(false);
    expect(h.sent("verb_apply")).toEqual([]);
    expect(h.notice()).toMatch(/^The inbox and the graveyard are system nodes/);
  });

  it("d d confirms with 'move to graveyard' first, then calls node_graveyard and stays where the node was", async () => {
    // The back end names the moved node; the focus does not follow it into the graveyard.
    const h = setup({ node_graveyard: answer("A") });
    h.press("d");
    h.press("d");
    const c = h.overlay() as ChooserOverlay;
    expect(c.kind).toBe("confirm");
    expect(c.highlighted).toBe(0);
    h.press("Enter");
    await vi.advanceTimersByTimeAsync(0);
    expect(h.sent("node_graveyard")).toEqual([{ id: "A", epoch: 3, base: 1 }]);
    expect(h.shell.session.focus).toBe("B");
    expect(h.notice()).toBe("Moved to the graveyard");
  });

  it("a node leaving for the graveyard hands the focus to its next sibling, previous sibling or parent", () => {
    const tree = treeOf(outlineIndex(DOC));
    const cases: [string, string | undefined][] = [
      ["A1", "A2"], // the next sibling
      ["A2", "A1"], // the last child: the previous sibling
      ["I", "B"], // the graveyard comes next: not a place to land
      ["G1", "G"], // an only child: the parent
    ];
    for (const [id, want] of cases) expect(neighbourOf(tree, id), id).toBe(want);
  });

  it("d d inside the graveyard asks for a permanent delete, defaulting to cancel", () => {
    const h = setup();
    h.shell.session.setFocus("G1");
    h.press("d");
    h.press("d");
    const c = h.overlay() as ChooserOverlay;
    expect(c.title).toMatch(/G1/);
    expect(c.highlighted).toBe(1);
    h.press("Enter");
    expect(h.sent("verb_apply")).toEqual([]);
  });

  it("moving a node into the graveyard through the target picker asks as d d does", async () => {
    const h = setup({ verb_apply: answer("A") });
    const moved = h.o.move("G1");
    const c = h.overlay() as ChooserOverlay;
    expect([c.kind, c.title, c.highlighted]).toEqual(["confirm", "Move “A” to the graveyard?", 0]);
    h.press("Escape");
    expect(await moved).toBe(false);
    expect(h.sent("verb_apply")).toEqual([]);

    const again = h.o.move("G");
    h.press("Enter");
    expect(await again).toBe(true);
    expect(h.sent("verb_apply")).toEqual([{ verb: { kind: "move", node: "A", parent: "G" }, epoch: 3, base: 1 }]);
    // Elsewhere a move asks nothing.
    void h.o.move("B");
    expect(h.overlay()).toBeNull();
  });

  it("moving a subtree that holds a role node is refused in the front end", async () => {
    const h = setup();
    h.shell.session.setFocus("root");
    expect(await h.o.move("A")).toBe(false);
    expect(h.sent("verb_apply")).toEqual([]);
  });

  it("structural commands wait while a document transition runs", async () => {
    const h = setup();
    let release = () => {};
    void h.shell.session.queue.run(() => new Promise<void>((r) => (release = r)));
    expect(await h.o.plain("aside")).toBe(false);
    expect(h.notice()).toBe("Switching documents — one moment");
    release();
  });

  it("Ctrl+Z undoes, and a plain error reads as 'nothing to undo'", async () => {
    const h = setup({ doc_undo: () => { throw new CommandError("nothing to undo"); } });
    h.press("z", { ctrl: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.notice()).toBe("No structural change to undo");
  });

  it("pop returns to the marked node, and a vanished zoom root unzooms", () => {
    const h = setup();
    h.o.push();
    h.shell.session.setFocus("B");
    h.o.zoomIn();
    h.o.pop();
    expect(h.shell.session.focus).toBe("A");
    expect(h.o.state.get().zoom).toBeNull();
    h.shell.session.setFocus("B");
    h.o.zoomIn();
    h.shell.session.install(outlineSnapshot("A", 3, 5));
    expect(h.o.state.get().zoom).toBeNull();
  });
});

describe("palette", () => {
  it("running move without a target turns the palette into a node picker", async () => {
    const h = setup({ verb_apply: answer("A") });
    h.palette.open("mv");
    h.palette.runRow({ kind: "command", id: "move", abbr: "mv", label: "", detail: "", keys: "", section: "struct", enabled: true, haystack: "" });
    expect(h.palette.state.get().target).toBe("move");
    h.palette.runRow({ kind: "node", id: "B", label: "B", detail: "", haystack: "b" });
    expect(h.overlay()).toBeNull();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.sent("verb_apply")).toEqual([{ verb: { kind: "move", node: "A", parent: "B" }, epoch: 3, base: 1 }]);
  });
});
