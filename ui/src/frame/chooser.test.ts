import { describe, expect, it } from "vitest";
import { chooserKey, type ChooserKey } from "./chooser";

const options = [
  { id: "reload", label: "重新载入磁盘版本", hotkey: "r" },
  { id: "keep", label: "保留当前编辑", hotkey: "k" },
  { id: "other", label: "third" },
];

describe("chooser keys", () => {
  it.each<[string, ChooserKey, number, unknown]>([
    ["Enter picks the highlighted", { key: "Enter" }, 1, { kind: "pick", index: 1 }],
    ["a digit picks its option", { key: "3" }, 0, { kind: "pick", index: 2 }],
    ["a digit past the end does nothing", { key: "4" }, 0, { kind: "none" }],
    ["a hotkey picks, before k moves", { key: "k" }, 0, { kind: "pick", index: 1 }],
    ["Up wraps to the last", { key: "ArrowUp" }, 0, { kind: "move", index: 2 }],
    ["Tab wraps to the first", { key: "Tab" }, 2, { kind: "move", index: 0 }],
    ["l moves forward", { key: "l" }, 0, { kind: "move", index: 1 }],
    ["G jumps to the last", { key: "G" }, 0, { kind: "move", index: 2 }],
    ["g jumps to the first", { key: "g" }, 2, { kind: "move", index: 0 }],
    ["Escape cancels", { key: "Escape" }, 0, { kind: "cancel" }],
    ["Ctrl+. cancels", { key: ".", ctrl: true }, 0, { kind: "cancel" }],
    ["composition is ignored", { key: "Enter", composing: true }, 0, { kind: "none" }],
    ["other Ctrl chords pass", { key: "k", ctrl: true }, 0, { kind: "none" }],
  ])("%s", (_n, key, highlighted, want) => expect(chooserKey(options, highlighted, key)).toEqual(want));

  it("ignores every key while disabled", () => {
    expect(chooserKey(options, 0, { key: "Enter" }, true)).toEqual({ kind: "none" });
    expect(chooserKey(options, 0, { key: "Escape" }, true)).toEqual({ kind: "none" });
  });
});
