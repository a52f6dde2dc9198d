import { describe, expect, it } from "vitest";
import { isTextKey } from "../i18n/lookup";
import { deriveMode, hintKey, type HintInput, type OverlayKind } from "./mode";

const base: HintInput = { overlay: null, startPage: false, paneSlot: "none", panelFocus: false, writing: false, vim: false, vimState: "normal" };

describe("mode derivation, first match wins", () => {
  it.each<[string, Partial<HintInput>, string]>([
    ["an overlay beats everything", { overlay: "help", startPage: true, writing: true }, "overlay"],
    ["start page", { startPage: true, writing: true }, "start"],
    ["panel focus with the side panel", { paneSlot: "panel", panelFocus: true, writing: true }, "panel"],
    ["panel focus with proofreading", { paneSlot: "proof", panelFocus: true }, "panel"],
    ["panel focus without a panel slot", { paneSlot: "graph", panelFocus: true, writing: true }, "write"],
    ["structure", {}, "structure"],
  ])("%s", (_n, over, want) => expect(deriveMode({ ...base, ...over })).toBe(want));
});

describe("hint bar keys", () => {
  it.each<[Partial<HintInput>, string | null]>([
    [{ overlay: "palette" }, "palette.hint"],
    [{ overlay: "capture" }, "spark.kindHint"],
    [{ overlay: "collect" }, "collect.hint"],
    [{ overlay: "prompt" }, "prompt.hint"],
    [{ overlay: "about" }, "hint.overlayInfo"],
    [{ overlay: "backlinks" }, "chooser.hint"],
    [{ startPage: true }, null],
    [{ paneSlot: "panel", panelFocus: true }, "hint.panel"],
    [{ writing: true }, "hint.write"],
    [{ writing: true, paneSlot: "proof" }, "hint.writePanel"],
    [{ writing: true, vim: true, vimState: "normal", paneSlot: "panel" }, "hint.writeVimNormalPanel"],
    [{ writing: true, vim: true, vimState: "insert" }, "hint.writeVimInsert"],
    [{ paneSlot: "panel" }, "hint.structurePanel"],
    [{ paneSlot: "graph" }, "hint.structure"],
  ])("%j → %s", (over, want) => {
    const key = hintKey({ ...base, ...over });
    expect(key).toBe(want);
    if (key) expect(isTextKey(key)).toBe(true);
  });

  it("has a text for every overlay kind", () => {
    const kinds: OverlayKind[] = ["palette", "capture", "collect", "paste", "prompt", "confirm", "confirm-material", "recent", "conflict", "backlinks", "help", "about"];
    for (const overlay of kinds) expect(hintKey({ ...base, overlay })).not.toBeNull();
  });
});
