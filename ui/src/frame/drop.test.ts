import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CommandError } from "../bridge/envelope";
import type { Invoke } from "../doc/ports";
import { node, snap } from "../doc/testdoc";
import { Shell } from "./controller";
import { droppedItems, importDropped, type DropSource } from "./drop";
import type { Platform } from "../bridge/platform";
import { memoryStore } from "./settings";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const doc = snap(6, 1, [node("A", { title: "Alpha" }), node("G", { title: "坟场", role: "grave", aside: true, children: ["D"] }), node("D", { parent: "G", level: 2 })]);

function shell(): Shell {
  const invoke = (async () => null) as Invoke;
  const platform = { hasShell: true, nativeDialogs: false, setTitle: vi.fn(), applyZoom: vi.fn() } as unknown as Platform;
  const store = memoryStore();
  store.setItem("plumeo:lang", "en");
  const s = new Shell(invoke, platform, store, "en-US");
  s.session.install(doc);
  return s;
}

const file = (name: string) => new File(["bytes"], name);

describe("dropping files in browser mode", () => {
  it("uploads each file onto the target, going on past a refusal", async () => {
    const s = shell();
    const sent: string[] = [];
    const upload = vi.fn(async (f: File, anchor: string) => {
      sent.push(`${f.name}@${anchor}`);
      if (f.name === "bad.bin") throw new CommandError("cannot copy file: No space left on device (os error 28)");
      return { id: "M", anchor };
    });
    await importDropped(s, [file("a.pdf"), file("bad.bin"), file("b.m4a")], "A", upload);
    expect(sent).toEqual(["a.pdf@A", "bad.bin@A", "b.m4a@A"]);
    expect(s.notices.notice?.text).toBe("Imported 2 file(s) → “Alpha”");
  });

  it("shows the refusal when nothing arrived, and refuses the graveyard before sending", async () => {
    const s = shell();
    const failing = vi.fn(async () => { throw new CommandError("the upload was cut off before its end"); });
    await importDropped(s, [file("a.pdf")], "A", failing);
    expect(s.notices.notice).toMatchObject({ text: "the upload was cut off before its end", ms: 8000 });

    const upload = vi.fn(async () => null);
    await importDropped(s, [file("a.pdf")], "D", upload);
    expect(upload).not.toHaveBeenCalled();
    expect(s.notices.notice?.text).toBe("Graveyard content is read-only — restore it to edit");
  });
});

describe("what a drop brings", () => {
  const files = [file("a.pdf")];
  const source = (kind: DropSource["kind"], canUpload: boolean): DropSource => ({ kind, canUpload, windowPaths: async () => ["/w/kept.pdf"] });
  const cases: { what: string; uriList: string; source: DropSource; want: readonly (string | File)[] }[] = [
    { what: "file addresses in the uri list", uriList: "file:///x/a%20b.pdf\r\nhttps://e.com/\n", source: source("window", false), want: ["/x/a b.pdf"] },
    { what: "the window's record when the page is shown no paths", uriList: "", source: source("window", false), want: ["/w/kept.pdf"] },
    { what: "the files themselves in browser mode", uriList: "", source: source("browser", true), want: files },
    { what: "nothing without a back end", uriList: "", source: source("none", false), want: [] },
  ];
  for (const c of cases) {
    it(c.what, async () => {
      expect(await droppedItems(c.uriList, files, c.source)).toEqual(c.want);
    });
  }
});
