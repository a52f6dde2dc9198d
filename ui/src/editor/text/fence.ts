// The line classifier: a partial CommonMark block scan that marks the lines
// inside fenced code, HTML blocks and HTML comments, which can be no heading.
// It mirrors the back end's reader line for line (tests/data/lines.json holds
// the cases both are tested against); front matter is left out because it
// only opens on a file's first line, never inside a body.
import {
  asciiLower, atxLevel, completeTagLine, htmlTagName, indentation, isAnnotatedHeading, isBlank, isBlankChar,
  isThematicBreak, setextLevel, trimEndReaderSpace,
} from "./mdline";

/** "marker": waiting for "?>", "]]>" or ">"; "html": a block that a blank line ends. */
export type BlockKind = "fence" | "comment" | "raw" | "marker" | "html";

const BLOCK_TAGS = new Set([
  "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center",
  "col", "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset",
  "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5",
  "h6", "head", "header", "hr", "html", "iframe", "legend", "li", "link", "main", "menu",
  "menuitem", "nav", "noframes", "ol", "optgroup", "option", "p", "param", "search", "section",
  "summary", "table", "tbody", "td", "tfoot", "th", "thead", "title", "tr", "track", "ul",
]);
const RAW_TAGS = ["pre", "script", "style", "textarea"];
const RAW_END_TAGS = ["</pre>", "</script>", "</style>", "</textarea>"];

const hasRawEndTag = (line: string) => {
  const lower = asciiLower(line);
  return RAW_END_TAGS.some((t) => lower.includes(t));
};

export class FenceTracker {
  private block: BlockKind | null = null;
  private endMarker = "";
  private fenceChar = "";
  private fenceLength = 0;
  private fenceIndent = "";
  private rawTag = "";
  // Whether the previous line continues a paragraph: a complete tag line
  // after one cannot open an HTML block.
  private paragraph = false;

  /** The block the next line starts inside, if any. */
  get openBlock(): BlockKind | null {
    return this.block;
  }

  /**
   * What ends the open block: the fence's marker at its indentation, the
   * comment's "-->", the raw block's end tag, or the awaited marker. Null
   * outside a block and in one a blank line ends.
   */
  get closer(): string | null {
    switch (this.block) {
      case "fence":
        return this.fenceIndent + this.fenceChar.repeat(this.fenceLength);
      case "comment":
        return "-->";
      case "raw":
        return `</${this.rawTag}>`;
      case "marker":
        return this.endMarker;
      case "html":
      case null:
        return null;
    }
  }

  /** Classifies the next line (without its ending): true when masked. */
  feed(line: string): boolean {
    const masked = this.classify(line);
    if (masked || isBlank(line)) {
      this.paragraph = false;
      return masked;
    }
    const { columns, start } = indentation(line);
    if (columns >= 4) return masked;
    const text = line.slice(start);
    this.paragraph = !(atxLevel(text) > 0 || isThematicBreak(text) || (this.paragraph && setextLevel(line) > 0));
    return masked;
  }

  private classify(line: string): boolean {
    switch (this.block) {
      case "comment":
        if (line.includes("-->")) this.block = null;
        return true;
      case "raw":
        if (hasRawEndTag(line)) this.block = null;
        return true;
      case "marker":
        if (line.includes(this.endMarker)) this.block = null;
        return true;
      case "html":
        if (isBlank(line) || isAnnotatedHeading(line)) {
          this.block = null;
          return false;
        }
        return true;
      case "fence":
        if (this.closesFence(line)) this.block = null;
        return true;
      case null:
        break;
    }
    const { columns, start } = indentation(line);
    if (columns >= 4) return false;
    this.fenceIndent = line.slice(0, start);
    return this.startBlock(line.slice(start));
  }

  private closesFence(line: string): boolean {
    const { columns, start } = indentation(line);
    if (columns >= 4) return false;
    let i = start;
    while (i < line.length && line[i] === this.fenceChar) i++;
    return i - start >= this.fenceLength && isBlank(line.slice(i));
  }

  // Text is the line after its indentation (under 4 columns).
  private startBlock(text: string): boolean {
    if (text.startsWith("<!--")) {
      if (!text.includes("-->")) this.block = "comment";
      return true;
    }
    const lower = asciiLower(text);
    for (const tag of RAW_TAGS) {
      if (lower.startsWith(`<${tag}`)) {
        const after = text[tag.length + 1];
        if (after === undefined || isBlankChar(after) || after === ">") {
          if (!hasRawEndTag(text)) this.block = "raw";
          this.rawTag = tag;
          return true;
        }
      }
    }
    if (text.startsWith("<?")) return this.waitFor(text, 2, "?>");
    if (text.startsWith("<![CDATA[")) return this.waitFor(text, 9, "]]>");
    if (/^<![A-Za-z]/.test(text)) return this.waitFor(text, 2, ">");

    const tag = htmlTagName(text);
    if (tag && BLOCK_TAGS.has(asciiLower(tag.name))) {
      const { rest } = tag;
      if (rest === "" || rest.startsWith("/>") || isBlankChar(rest[0]) || rest[0] === ">") {
        this.block = "html";
        return true;
      }
    }
    if (!this.paragraph && completeTagLine(trimEndReaderSpace(text))) {
      this.block = "html";
      return true;
    }
    return this.openFence(text);
  }

  private waitFor(text: string, openerLength: number, marker: string): boolean {
    if (!text.includes(marker, openerLength)) {
      this.block = "marker";
      this.endMarker = marker;
    }
    return true;
  }

  // A backtick run whose rest holds a backtick is inline code, not a fence.
  private openFence(text: string): boolean {
    const ch = text[0];
    if (ch !== "`" && ch !== "~") return false;
    let run = 0;
    while (run < text.length && text[run] === ch) run++;
    if (run < 3 || (ch === "`" && text.includes("`", run))) return false;
    this.block = "fence";
    this.fenceChar = ch;
    this.fenceLength = run;
    return true;
  }
}
