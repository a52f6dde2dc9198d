import { describe, expect, it } from "vitest";
import { bodyWithDistilled, editorAppend } from "./distill";

describe("distilling into the open editor", () => {
  const cases: readonly [string, string, string][] = [
    ["a blank body gets no separator", "", "New.\n"],
    ["a body of white space gets none either", " \n", "New.\n"],
    ["a body ending in a blank line gets none", "Old.\n\n", "New.\n"],
    ["a body ending in one line break gets one more", "Old.\n", "\nNew.\n"],
    ["a body ending mid-line gets a blank line", "Old.", "\n\nNew.\n"],
  ];
  it.each(cases)("%s", (_, body, appended) => {
    expect(editorAppend(body, "New.")).toBe(appended);
  });
});

describe("distilling into a node that is not open", () => {
  const cases: readonly [string, string, string][] = [
    ["an empty body is just the text", "", "New.\n"],
    ["trailing line breaks become one blank line", "Old.\n\n\n", "Old.\n\nNew.\n"],
    ["a body without a final line break gets a blank line", "Old.", "Old.\n\nNew.\n"],
  ];
  it.each(cases)("%s", (_, body, result) => {
    expect(bodyWithDistilled(body, "New.")).toBe(result);
  });

  it("reads the same as distilling into the open editor", () => {
    for (const body of ["Old.", "Old.\n", "Old.\n\n", ""]) expect(bodyWithDistilled(body, "N")).toBe(body + editorAppend(body, "N"));
  });
});
