import { describe, expect, it } from "vitest";
import { linkTitle, nodeLinkMarkdown, parseNodeAddress, webAddress, type NodeLinkKind } from "./links";

const ID = "01HZX3K9M2N4P5Q6R7S8T9V0WY";

describe("linkTitle", () => {
  it.each([
    ["  Plain  ", "Plain"],
    ["a]b", "a\\]b"],
    ["back\\slash", "back\\\\slash"],
    ["[x]", "[x\\]"],
    ["\u3000标题\u3000", "标题"],
    ["   ", ID],
  ])("%j → %j", (title, want) => expect(linkTitle(title, ID)).toBe(want));
});

describe("nodeLinkMarkdown", () => {
  it.each<[NodeLinkKind, string]>([
    ["link-ref", `[T](vx://${ID})`],
    ["link-sup", `[T](vx://${ID}?rel=sup)`],
    ["link-but", `[T](vx://${ID}?rel=but)`],
    ["embed", `![T](vx://${ID})`],
  ])("%s", (kind, want) => expect(nodeLinkMarkdown(kind, " T ", ID)).toBe(want));

  it("writes an escaped title", () => {
    expect(nodeLinkMarkdown("link-ref", "a]b", ID)).toBe(`[a\\]b](vx://${ID})`);
  });
});

describe("parseNodeAddress", () => {
  it.each([
    [`vx://${ID}`, { id: ID, rel: null }],
    [`vx://${ID.toLowerCase()}`, { id: ID.toLowerCase(), rel: null }],
    [`vx://${ID}?rel=sup`, { id: ID, rel: "sup" }],
    [`vx://${ID}?rel=anything-else`, { id: ID, rel: "anything-else" }],
    [`vx://${"Z".repeat(26)}`, { id: "Z".repeat(26), rel: null }],
  ])("%s is a node link", (addr, want) => expect(parseNodeAddress(addr)).toEqual(want));

  it.each([
    ["25 characters", `vx://${ID.slice(1)}`],
    ["27 characters", `vx://${ID}0`],
    ["a letter outside the alphabet", `vx://${ID.slice(0, 25)}U`],
    ["a lower-case excluded letter", `vx://${ID.slice(0, 25)}l`],
    ["an I", `vx://I${ID.slice(1)}`],
    ["an O", `vx://${ID.slice(0, 25)}O`],
    ["a relation without value", `vx://${ID}?rel=`],
    ["another query", `vx://${ID}?x=1`],
    ["a path after the id", `vx://${ID}/more`],
    ["another scheme", `https://${ID}`],
    ["leading space", ` vx://${ID}`],
    ["an upper-case scheme", `VX://${ID}`],
  ])("%s is an ordinary link", (_name, addr) => expect(parseNodeAddress(addr)).toBeNull());
});

describe("webAddress", () => {
  it.each([
    ["http://a.b", true], ["https://a.b/c", true], ["mailto:x@y.z", true], ["HTTPS://A.B", true],
    ["ftp://a.b", false], ["vx://x", false], ["file:///etc", false], ["javascript:alert(1)", false], ["http:/a", false],
  ])("%s → %s", (addr, want) => expect(webAddress(addr)).toBe(want));
});
