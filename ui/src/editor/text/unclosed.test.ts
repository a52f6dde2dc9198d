import { describe, expect, it } from "vitest";
import { closingFor, endsInsideUnclosed, isHeadingLine, unclosedBlock } from "./unclosed";

const ID = "01HZX3K9M2N4P5Q6R7S8T9V0WY";

describe("endsInsideUnclosed", () => {
  it.each([
    ["an open backtick fence", "text\n```\ncode\n", true],
    ["a closed fence", "```js\ncode\n```\nafter\n", false],
    ["a fence closed by a longer run", "```\ncode\n`````", false],
    ["a four-tilde fence and a three-tilde line", "~~~~\ncode\n~~~\n", true],
    ["a tilde fence and a backtick line", "~~~\ncode\n```\n", true],
    ["a closing line with text after the run", "```\ncode\n``` more\n", true],
    ["a closer indented three blanks", "```\ncode\n   ```\n", false],
    ["a closer indented four blanks is code", "```\ncode\n    ```\n", true],
    ["an opener indented three blanks", "   ```\ncode", true],
    ["an opener indented four blanks is indented code", "    ```\ncode", false],
    ["an opener after a tab is indented code", "\t```\ncode", false],
    ["a backtick run with a backtick after it is inline code", "``` a`b\ncode", false],
    ["a tilde fence may hold backticks in its info", "~~~ a`b\ncode", true],
    ["a fence right after a list marker is not seen", "- ```\ncode", false],
    ["a fence indented under a list item", "- item\n  ```\ncode", true],
    ["two backticks open nothing", "``\ncode", false],
    ["an open HTML comment", "<!-- note\nstill", true],
    ["a closed HTML comment", "<!-- note\nstill -->\n", false],
    ["a one-line HTML comment", "<!-- note -->", false],
    ["a fence inside a comment", "<!--\n```\n-->\n", false],
    ["an open pre block", "<pre>\ncode", true],
    ["a pre block closed in another case", "<PRE class=x>\ncode\n</Pre>\n", false],
    ["a pre block closed on its line", "<pre>x</pre>", false],
    ["a script tag without a closing tag", "<script src=x>", true],
    ["a tag that only starts like pre", "<prefix>\ntext", false],
    ["an open processing instruction", "<?php\necho 1;", true],
    ["a closed processing instruction", "<?php echo 1; ?>", false],
    ["an open CDATA section", "<![CDATA[\nx", true],
    ["an open declaration", "<!DOCTYPE html\nx", true],
    ["a closed declaration", "<!DOCTYPE html>", false],
    ["a div block (a blank line or the next heading ends it)", "<div>\ntext", false],
    ["plain prose", "Just words.\nMore words.\n", false],
    ["an empty body", "", false],
    ["CRLF endings, closed", "```\r\ncode\r\n```\r\n", false],
    ["CRLF endings, open", "text\r\n```\r\n", true],
  ])("%s", (_name, body, want) => expect(endsInsideUnclosed(body)).toBe(want));
});

describe("unclosedBlock", () => {
  it.each([
    ["<div>\ntext", "html"],
    ["<div>\n\ntext", null],
    ["<span>\ntext", "html"],
    ["para\n<span>\ntext", null],
    ["para\n---\n<span>", "html"],
    ["para\n    indented\n<span>", null],
    ["    indented\n<span>", "html"],
    ["***\n<span>", "html"],
    ["# heading\n<span>", "html"],
    [`<div>\n## A <!-- vx:${ID} -->\n`, null],
    [`<div>\n## A <!-- vx:8${ID.slice(1)} -->\n`, "html"],
    [`<div>\n## A <!-- vx:${ID} -->\u3000\n`, null],
    [`<div>\n## A <!-- note vx:${ID} -->\n`, "html"],
    ["<div>\n   \t\r\n", null],
    ["<a href='x'>\ntext", "html"],
    ["<a href='x'>text\nmore", null],
    ["<pre>", "raw"],
    ["<!--", "comment"],
    ["<?x", "marker"],
    ["~~~", "fence"],
  ])("%j → %s", (body, want) => expect(unclosedBlock(body)).toBe(want));
});

describe("closingFor", () => {
  it.each([
    ["a backtick fence", "text\n```js\ncode", "text\n```js\ncode\n```\n"],
    ["a long tilde fence, text ending in a newline", "~~~~~\ncode\n", "~~~~~\ncode\n~~~~~\n"],
    ["a fence indented under a list item", "- item\n  ````\n  code\n", "- item\n  ````\n  code\n  ````\n"],
    ["a fence whose closer was too short", "````\ncode\n```\n", "````\ncode\n```\n````\n"],
    ["a comment", "text\n<!-- note", "text\n<!-- note -->"],
    ["a comment over lines", "<!--\nnote\n", "<!--\nnote\n-->"],
    ["a pre block", "<PRE class=x>\ncode", "<PRE class=x>\ncode\n</pre>\n"],
    ["a processing instruction", "<?php\necho 1;", "<?php\necho 1; ?>"],
    ["a CDATA section", "<![CDATA[\nx\n", "<![CDATA[\nx\n]]>"],
  ])("closes %s", (_name, body, closed) => {
    const c = closingFor(body);
    expect(body + (c?.insert ?? "")).toBe(closed);
    expect(endsInsideUnclosed(closed)).toBe(false);
  });

  it.each([["plain prose", "Words.\n"], ["a closed fence", "```\nx\n```\n"], ["a div block", "<div>\ntext"], ["an empty body", ""]])(
    "leaves %s alone",
    (_name, body) => expect(closingFor(body)).toBeNull(),
  );
});

describe("isHeadingLine", () => {
  it.each([
    ["# a", true], ["###### a", true], ["#\ttab", true], ["##  \u3000x", true],
    ["####### a", false], ["#a", false], ["# ", false], ["#", false], [" # a", false], ["#\u3000x", false], ["", false],
  ])("%j → %s", (line, want) => expect(isHeadingLine(line)).toBe(want));
});
