import { describe, expect, it } from "vitest";
import { isTextKey } from "../i18n/lookup";
import { deriveMode, hintKey, modeTag, type HintInput, type OverlayKind } from "./mode";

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
    [{ paneSlot: "panel", panelFocus: true, discussionOpen: true }, "hint.discussion"],
    [{ paneSlot: "panel", discussionOpen: true }, "hint.structurePanel"],
    [{ paneSlot: "proof", panelFocus: true, discussionOpen: true }, "hint.proof"],
    [{ paneSlot: "proof", panelFocus: true, writing: true }, "hint.proof"],
    [{ overlay: "find" }, "find.keys"],
    [{ overlay: "history" }, "history.keys"],
    [{ overlay: "history", documentHistory: true }, "history.docKeys"],
    [{ overlay: "conflict" }, "hint.chooserRequired"],
    [{ overlay: "confirm" }, "chooser.hint"],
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

describe("the mode tag names what has the keyboard", () => {
  it.each<[Parameters<typeof modeTag>, string]>([
    [["panel", "proof", false, true], "proof.title"],
    [["panel", "panel", true, false], "mode.discuss"],
    [["panel", "panel", false, false], "mode.panel"],
    [["write", "panel", true, true], "mode.write"],
    [["structure", "proof", false, false], "mode.structure"],
  ])("%j → %s", (args, want) => expect(modeTag(...args)).toBe(want));
});
