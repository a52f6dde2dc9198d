import { describe, expect, it } from "vitest";
import { LAYER_LIMIT, LayeredMap } from "./layered";

describe("a layered map reads as the map it stands for", () => {
  const base = new Map([["a", 1], ["b", 2], ["c", 3]]);
  it.each([
    ["a replaced value keeps its place", [["b", 20]], [], [["a", 1], ["b", 20], ["c", 3]]],
    ["an added key comes last", [["d", 4]], [], [["a", 1], ["b", 2], ["c", 3], ["d", 4]]],
    ["a removed key is gone", [], ["a"], [["b", 2], ["c", 3]]],
    ["removing a missing key changes nothing", [], ["x"], [["a", 1], ["b", 2], ["c", 3]]],
  ] as const)("%s", (_name, set, remove, want) => {
    const m = LayeredMap.over(base, set, remove);
    expect([...m]).toEqual(want);
    expect(m.size).toBe(want.length);
    for (const [k, v] of want) expect([m.has(k), m.get(k)]).toEqual([true, v]);
    for (const k of remove) expect([m.has(k), m.get(k)]).toEqual([false, undefined]);
    expect([...base]).toEqual([["a", 1], ["b", 2], ["c", 3]]);
  });

  it("stacks versions without changing earlier ones, and folds a grown layer into a plain map", () => {
    const one = LayeredMap.over(base, [["a", 10]], []);
    const two = LayeredMap.over(one, [["e", 5]], ["b"]);
    expect([...one]).toEqual([["a", 10], ["b", 2], ["c", 3]]);
    expect([...two]).toEqual([["a", 10], ["c", 3], ["e", 5]]);
    const many = Array.from({ length: LAYER_LIMIT + 1 }, (_, i) => [`k${i}`, i] as const);
    const folded = LayeredMap.over(two, many, []);
    expect(folded).toBeInstanceOf(Map);
    expect(folded.size).toBe(3 + LAYER_LIMIT + 1);
    expect(folded.get("a")).toBe(10);
  });
});
