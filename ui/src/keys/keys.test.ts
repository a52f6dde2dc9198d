import { describe, expect, it } from "vitest";
import { bindingsFor, type KeyEvent, type OwnerContext } from "./bindings";
import { keyHint } from "./browserKeys";
import { ChordReader, CHORD_MS } from "./chords";
import { linuxCombo, readCombo, type KeyPress } from "./combo";
import { actionsFor, type KeyContext } from "./events";

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key, ctrl: false, shift: false, alt: false, meta: false, composing: false, ...mods,
});

describe("reading a key", () => {
  const cases: [KeyPress, string | null][] = [
    [press("j"), "j"],
    [press("G", { shift: true }), "Shift+g"],
    [press("K", { ctrl: true, shift: true }), "Mod+Shift+k"],
    [press("?", { ctrl: true, shift: true }), "Mod+Shift+?"],
    [press("Enter", { ctrl: true, shift: true }), "Mod+Shift+Enter"],
    [press("x", { ctrl: true, shift: true, alt: true }), "Mod+Shift+Alt+x"],
    [press("ArrowDown"), "ArrowDown"],
    [press("Control", { ctrl: true }), null],
    [press("Shift", { shift: true }), null],
    [press("j", { composing: true }), null],
    [press("Process"), null],
  ];
  for (const [k, want] of cases) it(`${JSON.stringify(k)} → ${want}`, () => expect(readCombo(k)).toBe(want));

  it("writes the Control key of a binding as Mod, chords included", () => {
    expect(linuxCombo("Ctrl+w")).toBe("Mod+w");
    expect(linuxCombo("g g")).toBe("g g");
  });
});

const structure: OwnerContext = { mode: "structure", docOpen: true };

describe("chords", () => {
  const bindings = bindingsFor(structure);
  const eventOf = (r: ChordReader, combo: string, at: number): KeyEvent | null => r.read(combo, at, bindings)?.event ?? null;

  it("g then g within the window goes to the top", () => {
    const r = new ChordReader();
    expect(eventOf(r, "g", 0)).toBeNull();
    expect(eventOf(r, "g", CHORD_MS)).toBe("NAV_TOP");
  });

  it("g, a pause of a second, then g does nothing", () => {
    const r = new ChordReader();
    expect(eventOf(r, "g", 0)).toBeNull();
    expect(eventOf(r, "g", 1000)).toBeNull();
  });

  it("a key that does not complete the chord fires its own binding", () => {
    const r = new ChordReader();
    eventOf(r, "d", 0);
    expect(eventOf(r, "j", 100)).toBe("NAV_NEXT");
    expect(eventOf(r, "d", 200)).toBeNull();
    expect(eventOf(r, "d", 300)).toBe("DELETE");
  });

  it("only matching owners bind: j means nothing in write mode, Mod+s needs a document", () => {
    const r = new ChordReader();
    expect(r.read("j", 0, bindingsFor({ mode: "write", docOpen: true }))).toBeNull();
    expect(r.read("Mod+s", 0, bindingsFor({ mode: "overlay", docOpen: true }))).toBeNull();
    expect(r.read("Mod+s", 0, bindingsFor({ mode: "start", docOpen: false }))).toBeNull();
    expect(r.read("Mod+Shift+?", 0, bindingsFor({ mode: "start", docOpen: false }))?.event).toBe("HELP");
    expect(r.read("Mod+w", 0, bindingsFor(structure))?.event).toBe("PANEL_FOCUS");
  });
});

describe("keys a browser keeps", () => {
  // Each: the mode, the combo pressed, the event in the window, the event in browser mode.
  const cases: [OwnerContext["mode"], string, KeyEvent | null, KeyEvent | null][] = [
    ["structure", "Mod+w", "PANEL_FOCUS", null],
    ["structure", "Alt+w", null, "PANEL_FOCUS"],
    ["panel", "Alt+w", null, "CYCLE_REGION"],
    ["structure", "Alt+n", null, "NEW_DOC"],
    ["write", "Alt+o", null, "OPEN_DOC"],
    ["start", "Alt+n", null, "NEW_DOC"],
    ["start", "Mod+o", null, "OPEN_DOC"],
    ["write", "Shift+Alt+w", null, "CLOSE_DOC"],
    ["start", "Shift+Alt+w", null, null],
  ];
  for (const [mode, combo, inWindow, inBrowser] of cases) {
    it(`${combo} in ${mode} mode`, () => {
      const event = (browser: boolean) =>
        new ChordReader().read(combo, 0, bindingsFor({ mode, docOpen: mode !== "start", browser }))?.event ?? null;
      expect(event(false)).toBe(inWindow);
      expect(event(true)).toBe(inBrowser);
    });
  }

  it("hints name the key that works in each shell, in texts as well", () => {
    expect(keyHint("Ctrl+Shift+W", true)).toBe("Alt+Shift+W");
    expect(keyHint("Ctrl+Shift+W", false)).toBe("Ctrl+Shift+W");
    expect(keyHint("hjkl 移动 · Ctrl+W 进入面板 · Ctrl+. 关闭面板", true)).toBe("hjkl 移动 · Alt+W 进入面板 · Ctrl+. 关闭面板");
    expect(keyHint("Ctrl+S", true)).toBe("Ctrl+S");
  });
});

describe("event table", () => {
  const ctx = (over: Partial<KeyContext>): KeyContext => ({
    mode: "structure", docOpen: true, overlay: null, sidePanelOpen: false, paneHoldsPanel: false, vim: false, ...over,
  });
  const kinds = (e: KeyEvent, c: KeyContext) => actionsFor(e, c).map((a) => a.kind);
  const cases: [string, KeyEvent, KeyContext, string[]][] = [
    ["palette opens with no overlay", "PALETTE", ctx({}), ["palette-open"]],
    ["palette closes itself", "PALETTE", ctx({ mode: "overlay", overlay: "palette" }), ["palette-close"]],
    ["help gives way to the palette", "PALETTE", ctx({ mode: "overlay", overlay: "help" }), ["overlay-close", "palette-open"]],
    ["a prompt keeps the palette out", "PALETTE", ctx({ mode: "overlay", overlay: "prompt" }), []],
    ["Escape in write mode leaves it", "ESC", ctx({ mode: "write" }), ["leave-write"]],
    ["Escape in write mode with vim stays", "ESC", ctx({ mode: "write", vim: true }), []],
    ["Shift+Escape leaves even with vim", "LEAVE_WRITE", ctx({ mode: "write", vim: true }), ["leave-write"]],
    ["Escape in structure mode is no layer", "ESC", ctx({}), []],
    ["dismiss closes an open side panel", "DISMISS", ctx({ sidePanelOpen: true }), ["panel-close"]],
    ["dismiss without a panel does nothing", "DISMISS", ctx({}), []],
    ["preview toggles unless the panel holds the pane", "TOGGLE_PREVIEW", ctx({ paneHoldsPanel: true }), []],
    ["Ctrl+W enters an open panel", "PANEL_FOCUS", ctx({ sidePanelOpen: true }), ["panel-enter"]],
    ["Ctrl+W without a panel does nothing", "PANEL_FOCUS", ctx({}), []],
    ["d d sends the graveyard command", "DELETE", ctx({}), ["command"]],
    ["Escape closes an overlay", "ESC", ctx({ mode: "overlay", overlay: "backlinks" }), ["overlay-esc"]],
    ["the browser's new-document key runs new", "NEW_DOC", ctx({ mode: "write" }), ["command"]],
    ["on the start page as well", "OPEN_DOC", ctx({ mode: "start", docOpen: false }), ["command"]],
  ];
  for (const [name, event, c, want] of cases) it(name, () => expect(kinds(event, c)).toEqual(want));
});
