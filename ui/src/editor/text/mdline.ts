// Line recognisers the back end's reader uses, ported so the editor sees
// headings, fences and HTML blocks exactly as the reader will. Where the
// reader trims "white space" it means its own set (Unicode White_Space, with
// U+0085 and without U+FEFF), not JavaScript's trim().

/** The reader's white space: U+0009..U+000D, space, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028/9, U+202F, U+205F, U+3000. */
function isReaderSpace(c: number): boolean {
  if (c <= 0x20) return c === 0x20 || (c >= 0x09 && c <= 0x0d);
  return (
    c === 0x85 || c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) || c === 0x2028 ||
    c === 0x2029 || c === 0x202f || c === 0x205f || c === 0x3000
  );
}

export function trimEndReaderSpace(s: string): string {
  let end = s.length;
  while (end > 0 && isReaderSpace(s.charCodeAt(end - 1))) end--;
  return s.slice(0, end);
}

export const isBlankChar = (c: string | undefined) => c === " " || c === "\t";
const isDigit = (c: string | undefined) => c !== undefined && c >= "0" && c <= "9";
const isAlpha = (c: string | undefined) => c !== undefined && ((c >= "a" && c <= "z") || (c >= "A" && c <= "Z"));

/** ASCII-only lower-casing, as the reader compares tag names. */
export const asciiLower = (s: string) => s.replace(/[A-Z]+/g, (m) => m.toLowerCase());

/** Only blanks, tabs, CR and LF (an empty text is blank). */
export function isBlank(s: string): boolean {
  return /^[ \t\r\n]*$/.test(s);
}

/** Columns of leading blanks and tabs (a tab advances to the next multiple of 4) and where the text starts. */
export function indentation(s: string): { columns: number; start: number } {
  let columns = 0;
  let start = 0;
  for (; start < s.length; start++) {
    if (s[start] === " ") columns += 1;
    else if (s[start] === "\t") columns += 4 - (columns % 4);
    else break;
  }
  return { columns, start };
}

/** Level 1..6 of an ATX heading at column 0, else 0. */
export function atxLevel(line: string): number {
  let n = 0;
  while (n < line.length && n < 7 && line[n] === "#") n++;
  if (n === 0 || n > 6) return 0;
  return n < line.length && !isBlankChar(line[n]) ? 0 : n;
}

/** 1 for a "===" underline, 2 for "---" (up to 3 columns indented), else 0. */
export function setextLevel(line: string): number {
  const { columns, start } = indentation(line);
  if (columns > 3 || start === line.length) return 0;
  const mark = line[start];
  if (mark !== "=" && mark !== "-") return 0;
  let i = start;
  while (i < line.length && line[i] === mark) i++;
  return isBlank(line.slice(i)) ? (mark === "=" ? 1 : 2) : 0;
}

/** Three or more of one of "*", "-", "_" with only blanks and tabs between. */
export function isThematicBreak(s: string): boolean {
  return /^[ \t]*([*_-])(?:[ \t]*\1){2,}[ \t]*$/.test(s);
}

/** The tag name after a leading "<" or "</" and the rest of the text. */
export function htmlTagName(text: string): { name: string; rest: string } | null {
  const m = /^<\/?([A-Za-z][A-Za-z0-9-]*)/.exec(text);
  return m?.[1] ? { name: m[1], rest: text.slice(m[0].length) } : null;
}

const RAW_TAGS = ["pre", "script", "style", "textarea"];

function skipBlanks(s: string, i: number): number {
  while (i < s.length && isBlankChar(s[i])) i++;
  return i;
}

const attrNameStart = (c: string | undefined) => isAlpha(c) || c === "_" || c === ":";
const attrNameChar = (c: string | undefined) => attrNameStart(c) || isDigit(c) || c === "." || c === "-";

// One attribute (blanks, name, optional "= value") at s[i]: the position after it, or -1.
function attribute(s: string, i: number): number {
  const name = skipBlanks(s, i);
  if (name === i || name >= s.length || !attrNameStart(s[name])) return -1;
  i = name + 1;
  while (i < s.length && attrNameChar(s[i])) i++;
  const eq = skipBlanks(s, i);
  if (eq >= s.length || s[eq] !== "=") return i;
  let v = skipBlanks(s, eq + 1);
  const quote = s[v];
  if (quote === undefined) return -1;
  if (quote === '"' || quote === "'") {
    const close = s.indexOf(quote, v + 1);
    return close < 0 ? -1 : close + 1;
  }
  const start = v;
  while (v < s.length && !" \t\"'=<>`".includes(s[v]!)) v++;
  return v === start ? -1 : v;
}

/** A complete open or closing tag and nothing else; pre, script, style and textarea never qualify. */
export function completeTagLine(text: string): boolean {
  const tag = htmlTagName(text);
  if (!tag || RAW_TAGS.includes(asciiLower(tag.name))) return false;
  const { rest } = tag;
  let i = 0;
  if (text.startsWith("</")) {
    i = skipBlanks(rest, 0);
  } else {
    for (let next = attribute(rest, i); next >= 0; next = attribute(rest, i)) i = next;
    i = skipBlanks(rest, i);
    if (rest[i] === "/") i++;
  }
  return i + 1 === rest.length && rest[i] === ">";
}

const ULID = /^[0-7][0-9A-HJKMNP-TV-Z]{25}$/i;

/** An ATX heading at column 0 ending in a valid annotation comment ("<!-- vx:ID ... -->"). */
export function isAnnotatedHeading(line: string): boolean {
  if (atxLevel(line) === 0) return false;
  const trimmed = trimEndReaderSpace(line);
  if (!trimmed.endsWith("-->")) return false;
  const open = trimmed.lastIndexOf("<!--");
  const close = trimmed.length - 3;
  if (open < 0 || open + 4 > close) return false;
  const first = firstToken(trimmed.slice(open + 4, close));
  return first.startsWith("vx:") && ULID.test(first.slice(3));
}

function firstToken(s: string): string {
  let start = 0;
  while (start < s.length && isReaderSpace(s.charCodeAt(start))) start++;
  let end = start;
  while (end < s.length && !isReaderSpace(s.charCodeAt(end))) end++;
  return s.slice(start, end);
}
