// A book-length document: 20,000 sections of a few paragraphs, about 10 MB,
// with permanent ids, for the e2e case and the page benchmarks.
const CROCKFORD = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
export const SECTIONS = 20_000;
const PARAGRAPH = "The argument turns on whether the premise holds, and the reply must be careful. 论证的关键在于前提是否可靠。\n";

export function ulid(n) {
  let tail = "";
  for (let i = 0; i < 6; i++, n = Math.floor(n / 32)) tail = CROCKFORD[n % 32] + tail;
  return "01ARZ3NDEKTSV4RRFFQ6" + tail;
}

/** Chapters of nine sections each, every section a few paragraphs. */
export function book() {
  const parts = ["Preface.\n"];
  const body = "\n" + PARAGRAPH.repeat(4) + "\n";
  for (let i = 0; i < SECTIONS; i++) {
    const level = i % 10 === 0 ? 1 : 2;
    parts.push(`${"#".repeat(level)} Section ${i} <!-- vx:${ulid(i)} -->\n`, body);
  }
  return parts.join("");
}
