import { beforeAll, describe, expect, it } from "vitest";
import { setActiveLang } from "../i18n/active";
import { outlineIndex } from "../outline/fixture";
import { buildTree, flagsOf } from "../outline/tree";
import type { UiFlags } from "./conditions";
import { initialPalette, paletteKey, paletteRows, toTargetMode, typed, type CommandRow, type PaletteContext, type PaletteKey } from "./model";
import { REGISTRY, SECTIONS, type CommandId } from "../commands/registry";

beforeAll(() => setActiveLang("zh"));

const tree = buildTree(outlineIndex(`
A
  A1
  A2
B
I role=inbox aside
G role=grave aside
  G1
`));

const ui: UiFlags = { zoomed: false, marked: false, panelOpen: false, readerOpen: false, sessionOpen: false, slotFree: true, columnsOk: true };
const ctx = (focus: string, over: Partial<UiFlags> = {}): PaletteContext => ({
  tree, focus, flags: flagsOf(tree, focus), ui: { ...ui, ...over }, fileName: "论文.md", columnsShown: false,
});
const ids = (query: string, c = ctx("A1"), scope: "structure" | "write" = "structure") =>
  paletteRows(typed(initialPalette(scope), query), c).rows.map((r) => r.id);

describe("registry", () => {
  it("holds 74 commands with unique ids and words in the seven sections", () => {
    expect(REGISTRY).toHaveLength(74);
    expect(new Set(REGISTRY.map((c) => c.id)).size).toBe(74);
    expect(new Set(REGISTRY.map((c) => c.abbr)).size).toBe(74);
    expect(REGISTRY.every((c) => SECTIONS.includes(c.section))).toBe(true);
    expect(REGISTRY.filter((c) => "hint" in c)).toHaveLength(42);
  });
});

describe("palette rows", () => {
  it("ranks move first for its word", () => {
    expect(ids("mv")[0]).toBe("move");
  });

  it("lists the words beginning with m before any label match", () => {
    const c = ctx("A1");
    expect(ids("m", c).slice(0, 4)).toEqual(["push", "merge", "move", "materials"]);
  });

  it("limits a :s query to structure commands", () => {
    const rows = paletteRows(typed(initialPalette("structure"), ":s del"), ctx("G1")).rows as CommandRow[];
    expect(rows[0]?.id).toBe("delete");
    expect(rows.every((r) => r.section === "struct")).toBe(true);
  });

  it("drops a letter that names no section and matches the rest everywhere", () => {
    expect(ids(":xdel", ctx("G1"))[0]).toBe("delete");
  });

  it("shows a disabled command only when its word is typed", () => {
    expect(ids("")).not.toContain("unzoom");
    expect(ids("zoom out")).not.toContain("unzoom");
    const rows = paletteRows(typed(initialPalette("structure"), "uz"), ctx("A1")).rows as CommandRow[];
    expect(rows[0]).toMatchObject({ id: "unzoom", enabled: false });
    expect(ids("uz", ctx("A1", { zoomed: true }))[0]).toBe("unzoom");
  });

  it("groups every enabled command of the mode by section with no query", () => {
    const list = paletteRows(initialPalette("write"), ctx("A1"));
    expect(list.grouped).toBe(true);
    const sections = (list.rows as CommandRow[]).map((r) => SECTIONS.indexOf(r.section));
    expect(sections).toEqual([...sections].sort((a, b) => a - b));
    expect(list.rows.map((r) => r.id)).toContain("extract");
    expect(list.rows.map((r) => r.id)).not.toContain("move");
  });

  it("reads the columns label by the view shown", () => {
    const row = (shown: boolean) => paletteRows(typed(initialPalette("structure"), "co"), { ...ctx("A"), columnsShown: shown }).rows[0];
    expect(row(false)?.label).toBe("列视图");
    expect(row(true)?.label).toBe("大纲视图");
  });
});

describe("target mode", () => {
  const targets = (command: CommandId, focus: string, query = "") =>
    paletteRows(typed(toTargetMode(initialPalette("structure"), command), query), ctx(focus)).rows.map((r) => r.id);

  it("offers the root first for move and leaves out the moved subtree", () => {
    expect(targets("move", "A")).toEqual(["root", "B", "I", "G", "G1"]);
  });

  it("restoring a role node offers only its home", () => {
    expect(targets("restore", "I")).toEqual(["root"]);
  });

  it("restoring from the graveyard leaves the graveyard out", () => {
    expect(targets("restore", "G1")).toEqual(["root", "A", "A1", "A2", "B", "I"]);
  });

  it("goto lists every node but the root, matched by title and path", () => {
    expect(targets("goto", "A")).toHaveLength(7);
    expect(targets("goto", "A", "a2")).toEqual(["A2"]);
  });
});

describe("palette keys", () => {
  const key = (k: string, over: Partial<PaletteKey> = {}): PaletteKey => ({ key: k, ctrl: false, alt: false, meta: false, composing: false, ...over });
  const s = { ...initialPalette("structure"), highlight: 2 };
  const cases: [string, typeof s, PaletteKey, unknown][] = [
    ["Ctrl+J moves down", s, key("j", { ctrl: true }), { kind: "state", state: { ...s, highlight: 3 } }],
    ["Ctrl+P moves up", s, key("p", { ctrl: true }), { kind: "state", state: { ...s, highlight: 1 } }],
    ["Down stops at the last row", { ...s, highlight: 9 }, key("ArrowDown"), { kind: "state", state: { ...s, highlight: 9 } }],
    ["Ctrl+. closes", s, key(".", { ctrl: true }), { kind: "close" }],
    ["Escape closes while typing", s, key("Escape"), { kind: "close" }],
    ["Enter runs the highlighted row", s, key("Enter"), { kind: "run", index: 2 }],
    ["# enters selection mode", s, key("#"), { kind: "state", state: { ...s, selecting: true } }],
    ["j is typed while typing", s, key("j"), { kind: "none" }],
    ["composition is left alone", s, key("Enter", { composing: true }), { kind: "none" }],
    ["j moves in selection mode", { ...s, selecting: true }, key("j"), { kind: "state", state: { ...s, selecting: true, highlight: 3 } }],
    ["G jumps to the last row", { ...s, selecting: true }, key("G"), { kind: "state", state: { ...s, selecting: true, highlight: 9 } }],
    ["Escape leaves selection mode first", { ...s, selecting: true }, key("Escape"), { kind: "state", state: s }],
    ["/ returns to typing", { ...s, selecting: true }, key("/"), { kind: "state", state: s }],
  ];
  for (const [name, state, k, want] of cases) it(name, () => expect(paletteKey(state, 10, k)).toEqual(want));
});
