import { highlightingFor } from "@codemirror/language";
import { tags } from "@lezer/highlight";
import { describe, expect, it } from "vitest";
import { codeHighlighting } from "./highlight";
import { setViewOptions, viewOptions } from "./options";
import { mdState } from "./testkit";

describe("view options", () => {
  it("merges partial settings", () => {
    let s = mdState("x");
    expect(s.field(viewOptions)).toEqual({ raw: false, focus: "off" });
    s = s.update({ effects: setViewOptions.of({ focus: "sent" }) }).state;
    s = s.update({ effects: setViewOptions.of({ raw: true }) }).state;
    expect(s.field(viewOptions)).toEqual({ raw: true, focus: "sent" });
  });

  it("turns code highlighting off in raw view and on again", () => {
    let s = mdState("x", null, codeHighlighting());
    const highlighted = () => highlightingFor(s, [tags.keyword]) !== null;
    expect(highlighted()).toBe(true);
    s = s.update({ effects: setViewOptions.of({ raw: true }) }).state;
    expect(highlighted()).toBe(false);
    s = s.update({ effects: setViewOptions.of({ focus: "para" }) }).state;
    expect(highlighted()).toBe(false);
    s = s.update({ effects: [setViewOptions.of({ raw: true }), setViewOptions.of({ raw: false })] }).state;
    expect(highlighted()).toBe(true);
  });
});
