import { describe, expect, it } from "vitest";
import { memoryStore } from "../frame/settings";
import { FORMATS, filtersFirst, formatOfPath, lastFormat, MARKDOWN, REMEMBERED_MAX, rememberFormat } from "./formats";
import { withExtension } from "./export";

describe("formatOfPath", () => {
  const cases: [string, string | null][] = [
    ["/w/essay-compiled.docx", "docx"],
    ["/w/essay.PDF", "pdf"],
    ["/w/v1.2/essay.epub", "epub"],
    ["/w/essay.md", "md"],
    ["/w/essay.txt", null],
    ["/w/essay", null],
    ["/w.docx/essay", null],
    ["/w/.html", null],
  ];
  it.each(cases)("%s → %s", (path, id) => {
    expect(formatOfPath(path)?.id ?? null).toBe(id);
  });
});

describe("filtersFirst", () => {
  it("puts the format's filter first and keeps every other once", () => {
    const pdf = FORMATS.find((f) => f.id === "pdf")!;
    const filters = filtersFirst(pdf);
    expect(filters[0]).toEqual({ name: "PDF", extensions: ["pdf"] });
    expect(filters.map((f) => f.extensions[0]).sort()).toEqual(FORMATS.map((f) => f.extension).sort());
  });
});

describe("the last format per document", () => {
  it("is Markdown until one is used, then that one, for that document only", () => {
    const store = memoryStore();
    const docx = FORMATS.find((f) => f.id === "docx")!;
    expect(lastFormat(store, "/w/a.md")).toBe(MARKDOWN);
    rememberFormat(store, "/w/a.md", docx);
    expect(lastFormat(store, "/w/a.md")).toBe(docx);
    expect(lastFormat(store, "/w/b.md")).toBe(MARKDOWN);
  });

  it("survives a damaged value and forgets the oldest documents first", () => {
    const store = memoryStore();
    store.setItem("plumeo:exportFormats", "{not json");
    expect(lastFormat(store, "/w/a.md")).toBe(MARKDOWN);
    store.setItem("plumeo:exportFormats", JSON.stringify({ "/w/a.md": "rtf", "/w/b.md": 3 }));
    expect(lastFormat(store, "/w/a.md")).toBe(MARKDOWN);
    const odt = FORMATS.find((f) => f.id === "odt")!;
    for (let i = 0; i <= REMEMBERED_MAX; i++) rememberFormat(store, `/w/${i}.md`, odt);
    expect(lastFormat(store, "/w/0.md")).toBe(MARKDOWN);
    expect(lastFormat(store, `/w/${REMEMBERED_MAX}.md`)).toBe(odt);
    rememberFormat(store, "/w/1.md", odt); // used again: now the newest
    rememberFormat(store, "/w/new.md", odt);
    expect(lastFormat(store, "/w/1.md")).toBe(odt);
    expect(lastFormat(store, "/w/2.md")).toBe(MARKDOWN);
  });
});

describe("withExtension", () => {
  const pdf = FORMATS.find((f) => f.id === "pdf")!;
  const cases: [string, string][] = [
    ["/w/essay-compiled.md", "/w/essay-compiled.pdf"],
    ["/w/essay-compiled.DOCX", "/w/essay-compiled.pdf"],
    ["/w/essay.v2", "/w/essay.v2.pdf"],
    [" /w/essay.pdf ", "/w/essay.pdf"],
  ];
  it.each(cases)("%s → %s", (path, expected) => {
    expect(withExtension(path, pdf)).toBe(expected);
  });
});
