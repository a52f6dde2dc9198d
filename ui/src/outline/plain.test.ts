import { describe, expect, it } from "vitest";
import { focusedBody, preview } from "./labels";
import { plainInline } from "./plain";

describe("previews show the words, not the Markdown", () => {
  it.each([
    ["a footnote reference", "墙会倒。[^1]", "墙会倒。¹"],
    ["a named footnote", "See this.[^note]", "See this.*"],
    ["a link between sections", "见[论点二](vx://01J8ZK6Q0C3V2R1N9M8X7W6Y5T?rel=sup)。", "见论点二。"],
    ["a web link with a title and parentheses", "[Wall](https://en.wikipedia.org/wiki/Wall_(disambiguation) \"t\") falls", "Wall falls"],
    ["an image", "![平面图](plan.png) 下", "平面图 下"],
    ["emphasis, strikethrough and code", "A **bold**, *slanted*, ~~gone~~ and `code` word", "A bold, slanted, gone and code word"],
    ["an escaped mark and a comment", String.raw`a \*star\* <!-- note -->here`, "a *star* here"],
    ["snake_case is left alone", "call my_var_name now", "call my_var_name now"],
  ])("%s", (_name, line, want) => expect(plainInline(line)).toBe(want));

  it.each([
    ["block marks at the start", "> - **Claim**: walls [^2]", "Claim: walls ²"],
    ["fenced code before the prose", "```mermaid\ngraph LR\n```\n\nAfter [it](vx://X).", "After it."],
    ["a numbered item", "\n\n1. first [^1]", "first ¹"],
  ])("a row's preview: %s", (_name, body, want) => expect(preview(body)).toBe(want));

  it("the focused card keeps paragraphs and drops the marks", () => {
    expect(focusedBody("# Head\n\nOne [a](vx://X).\nTwo.\n\n\n- **three**\n")).toBe("Head\n\nOne a.\nTwo.\n\nthree");
  });
});
