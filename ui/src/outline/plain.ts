// A body's Markdown as a preview shows it: the words a reader sees, with the
// marks, link targets and fenced code left out, so a row or a card never
// shows "[^1]" or "(vx://…)". Cheap and line by line: a preview is redrawn
// with the row, never for the whole document.

const SUPERSCRIPT = "⁰¹²³⁴⁵⁶⁷⁸⁹";
const footnoteMark = (label: string) =>
  /^\d+$/.test(label) ? [...label].map((d) => SUPERSCRIPT[Number(d)]).join("") : "*";

// A link's destination may hold one level of parentheses and a quoted title.
const DESTINATION = String.raw`\((?:[^()\s]|\([^()]*\))*(?:\s+"[^"]*")?\)`;
const IMAGE = new RegExp(String.raw`!\[([^\]]*)\]${DESTINATION}`, "g");
const LINK = new RegExp(String.raw`\[([^\]]*)\]${DESTINATION}`, "g");

// An escaped mark is set aside in the private-use area while the marks are
// taken out, then put back as the plain character it stands for.
const hide = (_m: string, c: string) => String.fromCharCode(0xe000 + c.charCodeAt(0));
const unhide = (c: string) => String.fromCharCode(c.charCodeAt(0) - 0xe000);

/** One line's inline Markdown as its words. */
export function plainInline(line: string): string {
  return line
    .replace(/\\([!-/:-@[-`{-~])/g, hide)
    .replace(/<!--.*?-->/g, "")
    .replace(IMAGE, "$1")
    .replace(/\[\^([^\]\s]+)\]:?/g, (_m, label: string) => footnoteMark(label))
    .replace(LINK, "$1")
    .replace(/\[([^\]]+)\]\[[^\]]*\]/g, "$1")
    .replace(/<((?:https?|mailto):[^>\s]+)>/g, "$1")
    .replace(/`([^`]+)`/g, "$1")
    .replace(/(\*\*|__)(?=\S)(.+?)(?<=\S)\1/g, "$2")
    .replace(/\*(?=\S)(.+?)(?<=\S)\*/g, "$1")
    .replace(/~~(?=\S)(.+?)(?<=\S)~~/g, "$1")
    .replace(/[\ue000-\ue07f]/g, unhide);
}

// Block marks at a line's start: heading, quote, list item, task box.
const BLOCK_MARK = /^\s{0,3}(?:#{1,6}\s+|>\s?|[-*+]\s+(?:\[[ xX]\]\s+)?|\d{1,9}[.)]\s+)/;

/** The body's lines as a reader sees them: fenced code left out, one blank line between paragraphs. */
export function plainLines(body: string): string[] {
  const out: string[] = [];
  let fence: string | null = null;
  for (const raw of body.split("\n")) {
    const open = /^\s{0,3}(`{3,}|~{3,})/.exec(raw);
    if (fence !== null) {
      if (open && open[1]!.startsWith(fence)) fence = null;
      continue;
    }
    if (open) {
      fence = open[1]!;
      continue;
    }
    let line = raw;
    for (let m = BLOCK_MARK.exec(line); m && m[0] !== ""; m = BLOCK_MARK.exec(line)) line = line.slice(m[0].length);
    const text = plainInline(line).trim();
    if (text !== "") out.push(text);
    else if (raw.trim() === "" && out.length > 0 && out.at(-1) !== "") out.push("");
  }
  if (out.at(-1) === "") out.pop();
  return out;
}
