import { describe, expect, it } from "vitest";
import { neighbour, type Step } from "./keyboard";

// A root above two children, the left one with a child below it.
//        root
//     a        b
//     c
const box = (id: string, x: number, y: number) => ({ id, x, y, w: 80, h: 30 });
const BOXES = [box("root", 100, 0), box("a", 0, 100), box("b", 200, 100), box("c", 0, 200)];

describe("moving between the graph's boxes", () => {
  it.each<[string, Step, string | null]>([
    ["root", "down", "a"],
    ["a", "right", "b"],
    ["b", "left", "a"],
    ["a", "down", "c"],
    ["c", "up", "a"],
    ["a", "up", "root"],
    ["b", "right", null],
    ["c", "down", null],
  ])("from %s %s goes to %s", (from, step, to) => {
    expect(neighbour(BOXES, from, step)).toBe(to);
  });

  it("starts at the first box when the focused node is not drawn, and nowhere in an empty graph", () => {
    expect(neighbour(BOXES, "gone", "down")).toBe("root");
    expect(neighbour([], "gone", "down")).toBeNull();
  });
});
