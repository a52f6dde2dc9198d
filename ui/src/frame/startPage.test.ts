import { describe, expect, it } from "vitest";
import { startActions, startKey, type StartKey } from "./startPage";

const recent = [
  { path: "/d/last.md", name: "last.md" },
  { path: "/d/b.md", name: "b.md" },
  { path: "/d/c.md", name: "c.md" },
];
const actions = startActions("/d/last.md", recent);
const press = (key: string, over: Partial<StartKey> = {}): StartKey => ({ key, modifier: false, composing: false, overlayOpen: false, ...over });

describe("start page", () => {
  it("lists resume, new, open, then recent files without the last one", () => {
    expect(actions.map((a) => (a.kind === "recent" ? `${a.number}:${a.name}` : a.kind))).toEqual(["resume", "new", "open", "1:b.md", "2:c.md"]);
    expect(startActions(null, []).map((a) => a.kind)).toEqual(["new", "open"]);
  });

  it.each<[string, number, Partial<StartKey>, unknown]>([
    ["2", 0, {}, { kind: "run", index: 4 }],
    ["3", 0, {}, { kind: "none" }],
    ["j", 4, {}, { kind: "move", index: 4 }],
    ["k", 0, {}, { kind: "move", index: 0 }],
    ["ArrowDown", 1, {}, { kind: "move", index: 2 }],
    ["G", 0, {}, { kind: "move", index: 4 }],
    ["Enter", 2, {}, { kind: "run", index: 2 }],
    ["n", 4, {}, { kind: "run", index: 1 }],
    ["o", 4, {}, { kind: "run", index: 2 }],
    ["x", 3, {}, { kind: "forget", path: "/d/b.md" }],
    ["Delete", 0, {}, { kind: "forget", path: "/d/last.md" }],
    ["x", 1, {}, { kind: "none" }],
    ["n", 0, { modifier: true }, { kind: "none" }],
    ["n", 0, { overlayOpen: true }, { kind: "none" }],
    ["1", 0, { composing: true }, { kind: "none" }],
  ])("%s at %s %j", (key, at, over, want) => expect(startKey(actions, at, press(key, over))).toEqual(want));
});
