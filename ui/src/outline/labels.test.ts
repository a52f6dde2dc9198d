import { beforeAll, describe, expect, it } from "vitest";
import { node } from "../doc/testdoc";
import { setActiveLang } from "../i18n/active";
import { badgesOf, cut, preview } from "./labels";
import { displayTitle } from "../doc/titles";

beforeAll(() => setActiveLang("zh"));
const none = { count: 0, live: false };
const kinds = (n: Parameters<typeof badgesOf>[0], marked = false, anchored = none) =>
  badgesOf(n, marked, anchored).map((b) => ("text" in b && b.text ? b.text : b.kind));

describe("badges", () => {
  it("mark an empty leaf as not written, but not once it has a child", () => {
    expect(kinds(node("A", { body: "  \n" }))).toEqual(["tree.status.empty"]);
    expect(kinds(node("A", { children: ["B"] }))).toEqual([]);
  });

  it("show a set status whatever the body", () => {
    expect(kinds(node("A", { status: "done" }))).toEqual(["tree.status.done"]);
  });

  it("never mark the root or a role node as not written", () => {
    expect(kinds(node("root"))).toEqual([]);
    expect(kinds(node("I", { role: "inbox", aside: true }))).toEqual(["tree.aside"]);
  });

  it("come in their fixed order, an unknown tier shown as it is", () => {
    const all = badgesOf(node("A", { aside: true, rel: "but", epi: "unverified", body: "x" }), true, { count: 2, live: true });
    expect(all.map((b) => b.kind)).toEqual(["aside", "mark", "but", "epi", "materials"]);
    expect(all[3]).toEqual({ kind: "epi", text: null, raw: "unverified" });
  });
});

describe("titles and previews", () => {
  it("name role nodes by their role and empty titles as untitled", () => {
    expect(displayTitle(node("G", { role: "grave", title: "Graveyard" }))).toBe("坟场");
    expect(displayTitle(node("A", { title: "  " }))).toBe("（无标题）");
  });

  it("preview the first non-blank line, cut to 80 characters", () => {
    expect(preview("\n\n  第一行  \n第二行")).toBe("第一行");
    expect(preview("字".repeat(81))).toBe(`${"字".repeat(80)}…`);
    expect(cut("😀😀", 1)).toBe("😀…");
  });
});
