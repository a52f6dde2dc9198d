import { describe, expect, it } from "vitest";
import { dividerKey, openableLink, ratioFromPointer, stepZoom } from "./windowing";

describe("zoom", () => {
  it.each<[number, "in" | "out" | "reset", number]>([
    [1, "in", 1.1], [1.5, "in", 1.6], [1.6, "in", 1.6], [0.7, "out", 0.7], [0.8, "out", 0.7],
    [1.2000000000000002, "out", 1.1], [1.3, "reset", 1],
  ])("%s %s → %s", (from, step, want) => expect(stepZoom(from, step)).toBe(want));
});

describe("pane divider", () => {
  it.each<[number, string, boolean, number | null]>([
    [50, "ArrowLeft", false, 55], [50, "ArrowRight", true, 49], [74, "ArrowLeft", false, 75],
    [27, "ArrowRight", false, 25], [70, "Home", false, 50], [30, "0", false, 50], [50, "x", false, null],
  ])("%s %s shift=%s → %s", (r, key, shift, want) => expect(dividerKey(r, key, shift)).toBe(want));

  it("follows the pointer within its bounds", () => {
    expect(ratioFromPointer(600, 1000)).toBe(40);
    expect(ratioFromPointer(50, 1000)).toBe(75);
  });
});

describe("links", () => {
  it.each([
    ["example.com/a", "https://example.com/a"],
    ["http://x.org", "http://x.org"],
    ["mailto:me@x.org", "mailto:me@x.org"],
    ["file:///etc/passwd", null],
    ["javascript:alert(1)", null],
  ])("%s → %s", (text, want) => expect(openableLink(text)).toBe(want));
});
