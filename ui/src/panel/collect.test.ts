import { describe, expect, it } from "vitest";
import { collectInput, guessKind, prefill, PREFILL_CHARS } from "./collect";

describe("the collect overlay's kind guess", () => {
  const cases: readonly [string, "link" | "quote"][] = [
    ["", "quote"],
    ["   ", "quote"],
    ["https://example.org/a?b=c", "link"],
    ["HTTP://example.org", "link"],
    ["  https://example.org/page  ", "link"],
    ["example.org", "link"],
    ["example.org/some-page", "link"],
    ["sub.example-site.co.uk/a/b", "link"],
    ["例子.中国", "link"],
    ["https://example.org and more", "quote"],
    ["example.org/a page", "quote"],
    ["a sentence with words.", "quote"],
    ["word", "quote"],
    ["v1.2", "quote"],
    ["ftp://example.org", "quote"],
    ["example.o", "quote"],
    ["line one\nline two", "quote"],
  ];
  it.each(cases)("%j is a %s", (text, kind) => {
    expect(guessKind(text)).toBe(kind);
  });
});

describe("the collect request", () => {
  it("sends a link's text as its url and its source as the title, leaving empty fields out", () => {
    expect(collectInput("n1", { kind: "link", text: " example.org ", source: "", note: " why " })).toEqual({
      kind: "link", anchor: "n1", url: "example.org", note: "why",
    });
    expect(collectInput("n1", { kind: "link", text: "example.org", source: "Ex", note: "" })).toEqual({
      kind: "link", anchor: "n1", url: "example.org", title: "Ex",
    });
  });

  it("sends a quote's text and its source as the cite", () => {
    expect(collectInput("n2", { kind: "quote", text: "All walls fall.\n", source: "Someone, p. 12", note: "" })).toEqual({
      kind: "quote", anchor: "n2", text: "All walls fall.", cite: "Someone, p. 12",
    });
  });

  it("offers the clipboard trimmed and cut", () => {
    expect(prefill("  a b \n")).toBe("a b");
    expect(prefill("x".repeat(PREFILL_CHARS + 10))).toHaveLength(PREFILL_CHARS);
  });
});
