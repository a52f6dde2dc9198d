import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { keptStore, mergeKept, WriteThrough } from "./keptSettings";
import { memoryStore, Settings } from "./settings";

const storeWith = (entries: Record<string, string>) => {
  const store = memoryStore();
  for (const [k, v] of Object.entries(entries)) store.setItem(k, v);
  return store;
};

describe("merging the kept file into local storage", () => {
  it.each([
    ["the file fills a key local storage lacks", {}, { "plumeo:lang": "en" }, "en", {}],
    ["local storage keeps its own value", { "plumeo:lang": "zh" }, { "plumeo:lang": "en" }, "zh", {}],
    ["a key only local storage has is sent to the file", { "plumeo:lang": "zh" }, {}, "zh", { "plumeo:lang": "zh" }],
    ["a value that is not a string is not taken", {}, { "plumeo:lang": 5 }, null, {}],
  ])("%s", (_, local: Record<string, string>, file: Record<string, unknown>, lang, missing) => {
    const store = storeWith(local);
    expect(mergeKept(store, file)).toEqual(missing);
    expect(store.getItem("plumeo:lang")).toBe(lang);
  });

  it("touches only kept keys: never the unsent text, the drafts or the token", () => {
    const file = { "plumeo:unsent:/a.md": "[]", "plumeo:discussion-drafts": "{}", "plumeo:token": "t", "plumeo:places": "[]" };
    const store = storeWith({ "plumeo:unsent:/b.md": "[1]", "plumeo:token": "mine" });
    expect(mergeKept(store, file)).toEqual({});
    expect([store.getItem("plumeo:unsent:/a.md"), store.getItem("plumeo:discussion-drafts"), store.getItem("plumeo:token")]).toEqual([null, null, "mine"]);
  });
});

describe("writing kept settings through", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("gathers changes of kept keys into one save and leaves the rest local", async () => {
    const saves: Record<string, string | null>[] = [];
    const through = new WriteThrough(memoryStore(), async (v) => void saves.push(v));
    const settings = new Settings(through, "en");
    settings.lang = "zh";
    settings.recordOpened("/docs/a.md");
    through.setItem("plumeo:unsent:/docs/a.md", "[]");
    through.setItem("plumeo:places", "[]");
    settings.lastFile = null;
    expect(saves).toEqual([]);
    await vi.advanceTimersByTimeAsync(300);
    expect(saves).toEqual([{ "plumeo:lang": "zh", "plumeo:lastFile": null, "plumeo:recent": JSON.stringify([{ path: "/docs/a.md", name: "a.md" }]) }]);
    expect(through.getItem("plumeo:unsent:/docs/a.md")).toBe("[]");
  });

  it("a closing page sends what is gathered at once, through the closing path", () => {
    const later: unknown[] = [];
    const closing: unknown[] = [];
    const through = new WriteThrough(memoryStore(), async (v) => void later.push(v));
    through.setItem("plumeo:vim", "1");
    through.flush(async (v) => void closing.push(v));
    expect([later, closing]).toEqual([[], [{ "plumeo:vim": "1" }]]);
  });

  it("fills before answering, and a back end that does not answer costs only the filling", async () => {
    const store = storeWith({ "plumeo:vim": "1" });
    const saves: unknown[] = [];
    await keptStore(store, async () => ({ "plumeo:lang": "en" }), async (v) => void saves.push(v));
    expect([store.getItem("plumeo:lang"), saves]).toEqual(["en", [{ "plumeo:vim": "1" }]]);

    const silent = storeWith({});
    const pending = keptStore(silent, () => new Promise(() => undefined), async () => undefined, 2000);
    await vi.advanceTimersByTimeAsync(2000);
    const through = await pending;
    expect(silent.getItem("plumeo:lang")).toBeNull();
    expect(through.getItem("plumeo:lang")).toBeNull();
  });
});
