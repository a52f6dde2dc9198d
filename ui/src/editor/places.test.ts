import { describe, expect, it } from "vitest";
import { memoryStore } from "../frame/settings";
import { Places, PLACES_DOCS, PLACES_NODES } from "./places";

describe("the places sections were left at", () => {
  it("keeps each section's place per document and replaces it when the writer moves on", () => {
    const places = new Places(memoryStore());
    places.set("/a.md", "n1", { at: 5, top: 0 });
    places.set("/a.md", "n2", { at: 9, top: 3 });
    places.set("/b.md", "n1", { at: 1, top: 1 });
    places.set("/a.md", "n1", { at: 7, top: 2 });
    expect(places.get("/a.md", "n1")).toEqual({ at: 7, top: 2 });
    expect(places.get("/a.md", "n2")).toEqual({ at: 9, top: 3 });
    expect(places.get("/b.md", "n1")).toEqual({ at: 1, top: 1 });
    expect(places.get("/b.md", "n2")).toBeNull();
  });

  it("lets the oldest documents and sections go beyond its bounds", () => {
    const places = new Places(memoryStore());
    for (let i = 0; i <= PLACES_NODES; i++) places.set("/a.md", `n${i}`, { at: i, top: 0 });
    expect(places.get("/a.md", "n0")).toBeNull();
    expect(places.get("/a.md", `n${PLACES_NODES}`)).toEqual({ at: PLACES_NODES, top: 0 });
    for (let i = 0; i < PLACES_DOCS; i++) places.set(`/d${i}.md`, "n", { at: 1, top: 0 });
    expect(places.get("/a.md", `n${PLACES_NODES}`)).toBeNull();
    expect(places.get("/d0.md", "n")).toEqual({ at: 1, top: 0 });
  });

  it.each([
    ["not JSON", "{"],
    ["not a list", '{"a": 1}'],
    ["a bad document", '[["/a.md", 3], 7]'],
    ["a negative offset", '[["/a.md", [["n1", -1, 0]]]]'],
    ["a fractional offset", '[["/a.md", [["n1", 1.5, 0]]]]'],
  ])("reads a damaged value (%s) as nothing remembered", (_, raw) => {
    const store = memoryStore();
    store.setItem("plumeo:places", raw);
    const places = new Places(store);
    expect(places.get("/a.md", "n1")).toBeNull();
    places.set("/a.md", "n2", { at: 2, top: 0 });
    expect(places.get("/a.md", "n2")).toEqual({ at: 2, top: 0 });
  });
});
