import { describe, expect, it } from "vitest";
import { completeTagLine, isAnnotatedHeading } from "./mdline";

const ID = "01HZX3K9M2N4P5Q6R7S8T9V0WY";

describe("completeTagLine", () => {
  it.each([
    ['<a href="x">', true], ["<a href='x' b>", true], ["<br/>", true], ["<br />", true], ["</a >", true],
    ["<a b=c d>", true], ["<x-y>", true], ["<a b = 'c'>", true],
    ['<a href="x>', false], ["<pre>", false], ["<Script>", false], ["<a>x", false], ["<a b=>", false],
    ["</a b>", false], ["<1a>", false], ["<a", false], ["<a b='c'd>", false],
  ])("%j → %s", (text, want) => expect(completeTagLine(text)).toBe(want));
});

describe("isAnnotatedHeading", () => {
  it.each([
    [`## T <!-- vx:${ID} -->`, true],
    [`# T <!-- vx:${ID.toLowerCase()} aside rel=but -->  `, true],
    [`# T <!--vx:${ID}-->`, true],
    [`# T <!-- vx:${ID} -->\u3000`, true],
    [`#T <!-- vx:${ID} -->`, false],
    [`# T <!-- vx:8${ID.slice(1)} -->`, false],
    [`# T <!-- vx:${ID}0 -->`, false],
    [`# T <!-- x vx:${ID} -->`, false],
    [`# T <!-- vx:${ID} --> x`, false],
    [`T <!-- vx:${ID} -->`, false],
    ["# T <!-->", false],
  ])("%j → %s", (line, want) => expect(isAnnotatedHeading(line)).toBe(want));
});
