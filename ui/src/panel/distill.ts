// Where distilled text lands in a body: after a paragraph break of its own,
// without piling blank lines on ones the body already ends with.

/** What to append to the open editor's text: a separator, the text and a line break. */
export function editorAppend(body: string, text: string): string {
  return separatorAfter(body) + text + "\n";
}

function separatorAfter(body: string): string {
  if (body.trim() === "") return "";
  if (/\n[ \t]*\n$/.test(body)) return "";
  if (body.endsWith("\n")) return "\n";
  return "\n\n";
}

/** The whole new body of a node that is not open: its trailing line breaks become one blank line. */
export function bodyWithDistilled(body: string, text: string): string {
  const head = body.trim() === "" ? body : `${body.replace(/\n+$/, "")}\n\n`;
  return `${head}${text}\n`;
}
