import { describe, expect, it } from "vitest";
import { indentLine, lineShape, markersOnlyLine, outdentLine } from "./lists";
import { applyEdit } from "./testkit";

describe("markersOnlyLine", () => {
  it.each([
    ["- ", true], ["* ", true], ["+  ", true], ["> ", true], ["1. ", true], ["12) ", true],
    ["> - ", true], ["> 1. > ", true], ["  - ", true],
    ["", false], ["   ", false], ["-", false], ["- x", false], ["> text", false], [">- ", false],
    ["1 ", false], ["a. ", false], ["-\t", false],
  ])("%j → %s", (line, want) => expect(markersOnlyLine(line)).toBe(want));
});

describe("lineShape", () => {
  it.each([
    ["- item", 0, 2, true], ["  -   item", 2, 4, true], ["10. x", 0, 4, true], ["1) x", 0, 3, true],
    ["> quote", 0, 2, true], [">quote", 0, 1, true], ["\u3000\u3000段落", 2, 2, false],
    ["plain", 0, 2, false], ["-dash", 0, 2, false], ["*em*", 0, 2, false], ["\tx", 1, 2, false],
  ])("%j → lead %i, width %i, marker %s", (line, lead, width, hasMarker) =>
    expect(lineShape(line)).toEqual({ lead, width, hasMarker }));
});

// The line sits at offset 10 of the document so that positions are not line-relative by accident.
const PREFIX = "0123456789";

interface Case {
  readonly name: string;
  readonly line: string;
  readonly anchor: number;
  readonly head: number;
  readonly text: string;
  readonly sel: readonly [number, number];
}

function run(fn: typeof indentLine, c: Case) {
  const out = applyEdit(PREFIX + c.line, fn(c.line, 10, 10 + c.anchor, 10 + c.head));
  return { text: out.text.slice(10), sel: [out.anchor - 10, out.head - 10] };
}

const indents: Case[] = [
  { name: "list item indents by its marker width", line: "- item", anchor: 4, head: 4, text: "  - item", sel: [6, 6] },
  { name: "ordered item indents by number, dot and spaces", line: "10. x", anchor: 5, head: 5, text: "    10. x", sel: [9, 9] },
  { name: "quote indents by its marker", line: "> q", anchor: 3, head: 3, text: "  > q", sel: [5, 5] },
  { name: "indented item still indents at the line start", line: "  * a", anchor: 5, head: 5, text: "    * a", sel: [7, 7] },
  { name: "a selection on a list line moves with the text", line: "- abc", anchor: 4, head: 2, text: "  - abc", sel: [6, 4] },
  { name: "cursor at the start of a plain line", line: "text", anchor: 0, head: 0, text: "  text", sel: [2, 2] },
  { name: "cursor inside leading white space", line: "  text", anchor: 1, head: 1, text: "    text", sel: [3, 3] },
  { name: "cursor inside plain text inserts spaces there", line: "text", anchor: 2, head: 2, text: "te  xt", sel: [4, 4] },
  { name: "a selection in plain text becomes the spaces", line: "abcdef", anchor: 4, head: 1, text: "a  ef", sel: [3, 3] },
];

const outdents: Case[] = [
  { name: "removes up to the marker width", line: "    - a", anchor: 7, head: 7, text: "  - a", sel: [5, 5] },
  { name: "removes only the white space there is", line: " - a", anchor: 3, head: 3, text: "- a", sel: [2, 2] },
  { name: "nothing to remove leaves the line", line: "- a", anchor: 2, head: 2, text: "- a", sel: [2, 2] },
  { name: "plain line loses at most two", line: "     x", anchor: 6, head: 6, text: "   x", sel: [4, 4] },
  { name: "a cursor in the removed white space goes to the line start", line: "  x", anchor: 1, head: 1, text: "x", sel: [0, 0] },
  { name: "ordered item outdents by its width", line: "     1. x", anchor: 9, head: 9, text: "  1. x", sel: [6, 6] },
  { name: "ideographic indentation counts as white space", line: "\u3000\u3000段", anchor: 3, head: 3, text: "段", sel: [1, 1] },
];

describe("indentLine", () => {
  it.each(indents)("$name", (c) => expect(run(indentLine, c)).toEqual({ text: c.text, sel: c.sel }));
});

describe("outdentLine", () => {
  it.each(outdents)("$name", (c) => expect(run(outdentLine, c)).toEqual({ text: c.text, sel: c.sel }));
});
