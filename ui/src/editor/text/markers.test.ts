import { describe, expect, it } from "vitest";
import { selectedParagraphs, toggleMarker, type Marker } from "./markers";
import { applyEdit } from "./testkit";

// "[" and "]" mark the selection in the input; the expectation gives the new
// text and the selected part of it.
interface Case {
  readonly name: string;
  readonly marker: Marker;
  readonly input: string;
  readonly text: string;
  readonly selected: string;
}

function run(input: string, marker: Marker) {
  const from = input.indexOf("[");
  const to = input.indexOf("]") - 1;
  const text = input.replace("[", "").replace("]", "");
  return applyEdit(text, toggleMarker(text, from, to, marker));
}

const cases: Case[] = [
  { name: "bold span selected with its markers loses them", marker: "**", input: "a [**bold**] b", text: "a bold b", selected: "bold" },
  { name: "text inside bold markers loses the markers", marker: "**", input: "a **[bold]** b", text: "a bold b", selected: "bold" },
  { name: "plain text is wrapped and its text selected", marker: "**", input: "a [word] b", text: "a **word** b", selected: "word" },
  { name: "surrounding white space stays outside the markers", marker: "**", input: "a[ word ]b", text: "a **word** b", selected: "word" },
  { name: "italic on a bold span with its markers wraps it", marker: "*", input: "[**bold**]", text: "***bold***", selected: "**bold**" },
  { name: "italic inside bold markers wraps", marker: "*", input: "**[bold]**", text: "***bold***", selected: "bold" },
  { name: "italic inside bold italic unwraps the italic", marker: "*", input: "***[x]***", text: "**x**", selected: "x" },
  { name: "italic on a bold italic span unwraps the italic", marker: "*", input: "[***x***]", text: "**x**", selected: "**x**" },
  { name: "bold inside bold italic unwraps the bold", marker: "**", input: "***[x]***", text: "*x*", selected: "x" },
  { name: "italic span loses its markers", marker: "*", input: "[*it*]", text: "it", selected: "it" },
  { name: "text inside italic markers loses them", marker: "*", input: "*[it]*", text: "it", selected: "it" },
  { name: "strikethrough wraps", marker: "~~", input: "[gone]", text: "~~gone~~", selected: "gone" },
  { name: "strikethrough unwraps", marker: "~~", input: "[~~gone~~]", text: "gone", selected: "gone" },
  { name: "a lone marker pair is too short to unwrap inside", marker: "**", input: "[**]", text: "******", selected: "**" },
  {
    name: "two paragraphs, one bold: only the other is bolded, the span selected with markers",
    marker: "**",
    input: "[**one**\n\ntwo]",
    text: "**one**\n\n**two**",
    selected: "**one**\n\n**two**",
  },
  {
    name: "two bold paragraphs are both unwrapped, inner span selected",
    marker: "**",
    input: "[**one**\n  \n**two**]",
    text: "one\n  \ntwo",
    selected: "one\n  \ntwo",
  },
  {
    name: "a paragraph holding only half a marker pair is wrapped",
    marker: "**",
    input: "**[one**\n\n**two]**",
    text: "****one****\n\n****two****",
    selected: "**one****\n\n****two**",
  },
  {
    name: "a single line break does not split a paragraph",
    marker: "**",
    input: "[one\ntwo]",
    text: "**one\ntwo**",
    selected: "one\ntwo",
  },
  {
    name: "a tab-only line does not split a paragraph",
    marker: "*",
    input: "[one\n\t\ntwo]",
    text: "*one\n\t\ntwo*",
    selected: "one\n\t\ntwo",
  },
  { name: "ideographic spaces are trimmed", marker: "**", input: "[\u3000词\u3000]", text: "\u3000**词**\u3000", selected: "词" },
];

describe("toggleMarker", () => {
  it.each(cases)("$name", ({ marker, input, text, selected }) => {
    const out = run(input, marker);
    expect(out.text).toBe(text);
    expect(out.selected).toBe(selected);
  });

  it.each<Marker>(["**", "*", "~~"])("an empty selection inserts %s twice with the cursor between", (marker) => {
    const out = applyEdit("ab", toggleMarker("ab", 1, 1, marker));
    expect(out.text).toBe(`a${marker}${marker}b`);
    expect(out.anchor).toBe(1 + marker.length);
    expect(out.head).toBe(1 + marker.length);
  });

  it("a selection of white space only inserts the pair at its end", () => {
    const out = applyEdit("a \n\n b", toggleMarker("a \n\n b", 1, 5, "**"));
    expect(out.text).toBe("a \n\n ****b");
    expect(out.head).toBe(7);
  });

  it("accepts the selection in either direction", () => {
    expect(run("x [y] z", "**")).toEqual(applyEdit("x y z", toggleMarker("x y z", 3, 2, "**")));
  });

  it("toggling twice gives back the text", () => {
    const text = "alpha\n\n**beta**\n \ngamma";
    const once = applyEdit(text, toggleMarker(text, 0, text.length, "**"));
    const twice = applyEdit(once.text, toggleMarker(once.text, once.anchor, once.head, "**"));
    expect(twice.text).toBe("alpha\n\nbeta\n \ngamma");
  });
});

describe("selectedParagraphs", () => {
  it("splits at blank lines of spaces, trims, and drops empty pieces", () => {
    const text = "  a\n\n\n b \n   \n\nc d\n";
    const parts = selectedParagraphs(text, 0, text.length).map((p) => text.slice(p.from, p.to));
    expect(parts).toEqual(["a", "b", "c d"]);
  });
});
