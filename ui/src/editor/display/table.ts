// Pipe tables as text: rows split on "|" not preceded by a backslash, the
// second row giving each column's alignment.

export type Align = "left" | "center" | "right" | null;

export interface Cell {
  readonly text: string;
  /** offset of the cell's first character within the table text */
  readonly offset: number;
}

export interface Table {
  readonly header: readonly Cell[];
  readonly align: readonly Align[];
  readonly rows: readonly (readonly Cell[])[];
}

/** Cells of one row; `base` is the row's offset within the table text. */
export function splitRow(line: string, base = 0): Cell[] {
  const cells: Cell[] = [];
  let start = 0;
  for (let i = 0; i <= line.length; i++) {
    if (i < line.length && (line[i] !== "|" || line[i - 1] === "\\")) continue;
    cells.push(trimCell(line, start, i, base));
    start = i + 1;
  }
  // A leading or trailing pipe frames the row; it does not open an empty cell.
  if (cells.length > 1 && /^\s*\|/.test(line)) cells.shift();
  if (cells.length > 1 && /\|\s*$/.test(line) && !/\\\|\s*$/.test(line)) cells.pop();
  return cells;
}

function trimCell(line: string, from: number, to: number, base: number): Cell {
  const raw = line.slice(from, to);
  const lead = raw.length - raw.trimStart().length;
  return { text: raw.trim().replace(/\\\|/g, "|"), offset: base + from + lead };
}

export function parseAlign(cell: string): Align {
  const c = cell.trim();
  const left = c.startsWith(":");
  const right = c.endsWith(":") && c.length > 1;
  if (left && right) return "center";
  if (right) return "right";
  if (left) return "left";
  return null;
}

/** The table in `text`, or null when it has fewer than two non-blank lines. */
export function parseTable(text: string): Table | null {
  const lines: { line: string; offset: number }[] = [];
  let offset = 0;
  for (const line of text.split("\n")) {
    if (line.trim() !== "") lines.push({ line, offset });
    offset += line.length + 1;
  }
  const [head, delim, ...body] = lines;
  if (!head || !delim) return null;
  const header = splitRow(head.line, head.offset);
  const align = splitRow(delim.line).map((c) => parseAlign(c.text));
  const rows = body.map((r) => splitRow(r.line, r.offset));
  return { header, align, rows };
}
