import { describe, expect, it } from "vitest";
import { buildIndex } from "../doc/snapshot";
import { node, snap } from "../doc/testdoc";
import { appendedBody, landingAfter, pastSections } from "./pastDocument";

// Now: A (with a child A1), B, the inbox with one capture, the graveyard with one section.
const now = buildIndex(
  {
    ...snap(1, 1),
    nodes: [
      node("root", { children: ["A", "B", "IN", "GR"] }),
      node("A", { body: "alpha\n", children: ["A1"] }),
      node("A1", { level: 2, parent: "A", body: "deep" }),
      node("B", { body: "" }),
      node("IN", { role: "inbox", children: ["I1"] }),
      node("I1", { level: 2, parent: "IN" }),
      node("GR", { role: "grave", children: ["G1"] }),
      node("G1", { level: 2, parent: "GR" }),
    ],
  },
  null,
);

describe("pastSections", () => {
  it("reads headings, ids and bodies, marking the sections that are gone", () => {
    const md = "\uFEFFpreamble\n# A <!-- vx:A -->\nalpha\n\n## Cut <!-- vx:OLD -->\nkept words\n```\n# not a heading\n```\n## Bare\n# 坟场 <!-- vx:GONEGR aside role=grave -->\n## Old <!-- vx:G1 status=done -->\n";
    expect(pastSections(md, now)).toEqual([
      { id: "A", level: 1, title: "A", heading: "# A <!-- vx:A -->", body: "alpha\n", gone: false },
      { id: "OLD", level: 2, title: "Cut", heading: "## Cut <!-- vx:OLD -->", body: "kept words\n```\n# not a heading\n```", gone: true },
      { id: null, level: 2, title: "Bare", heading: "## Bare", body: "", gone: true },
      { id: "GONEGR", role: "grave", level: 1, title: "坟场", heading: "# 坟场 <!-- vx:GONEGR aside role=grave -->", body: "", gone: false },
      { id: "G1", level: 2, title: "Old", heading: "## Old <!-- vx:G1 status=done -->", body: "", gone: false },
    ]);
  });
});

describe("landingAfter", () => {
  it.each([
    ["a section with children lands after its last descendant, at its level", "A", { after: "A1", level: 1 }],
    ["a leaf lands after itself", "B", { after: "B", level: 1 }],
    ["a nested section keeps its level", "A1", { after: "A1", level: 2 }],
    ["the root goes to the inbox", "root", null],
    ["the inbox itself goes to the inbox", "IN", null],
    ["a section in the inbox goes to the inbox", "I1", null],
    ["a section in the graveyard goes to the inbox", "G1", null],
    ["an unknown focus goes to the inbox", "nope", null],
  ])("%s", (_name, focus, want) => {
    expect(landingAfter(now, focus)).toEqual(want);
  });
});

describe("appendedBody", () => {
  const gone = { id: "OLD", level: 3, title: "Cut", heading: "### Cut <!-- vx:OLD -->", body: "kept\n\n", gone: true };
  it.each([
    ["after a body ending in a line feed", "alpha\n", gone, 2, "alpha\n## Cut <!-- vx:OLD -->\nkept\n"],
    ["after a body without one", "deep", gone, 1, "deep\n# Cut <!-- vx:OLD -->\nkept\n"],
    ["after an empty body, a section without text", "", { ...gone, body: "" }, 1, "# Cut <!-- vx:OLD -->\n"],
    ["an id still in use is not repeated", "x\n", { ...gone, gone: false }, 1, "x\n# Cut\nkept\n"],
  ])("%s", (_name, after, section, level, want) => {
    expect(appendedBody(after, section, level)).toBe(want);
  });
});
