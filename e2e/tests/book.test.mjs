// A book-length document: typing in one of its 20,000 sections reaches the
// file with every other byte as it was.
import assert from "node:assert/strict";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const CROCKFORD = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
const SECTIONS = 20_000;
const PARAGRAPH = "The argument turns on whether the premise holds, and the reply must be careful. 论证的关键在于前提是否可靠。\n";

function ulid(n) {
  let tail = "";
  for (let i = 0; i < 6; i++, n = Math.floor(n / 32)) tail = CROCKFORD[n % 32] + tail;
  return "01ARZ3NDEKTSV4RRFFQ6" + tail;
}

/** About 10 MB: chapters of nine sections each, every section a few paragraphs. */
function book() {
  const parts = ["Preface.\n"];
  const body = "\n" + PARAGRAPH.repeat(4) + "\n";
  for (let i = 0; i < SECTIONS; i++) {
    const level = i % 10 === 0 ? 1 : 2;
    parts.push(`${"#".repeat(level)} Section ${i} <!-- vx:${ulid(i)} -->\n`, body);
  }
  return parts.join("");
}

const BOOK = book();

scenario("typing in a section of a 10 MB book reaches the file and leaves the rest byte for byte", { files: { "book.md": BOOK } }, async (app) => {
  const { page } = app;
  assert.ok(Buffer.byteLength(BOOK) > 10_000_000);
  await ui.openFromStart(page, "book.md");
  await ui.keys(page, "Enter");
  await ui.writing(page);
  await ui.placeCursor(page, 1);
  await page.keyboard.type("New words. ");
  const heading = "# Section 0 <!-- vx:" + ulid(0) + " -->\n\n";
  const expected = BOOK.replace(heading, heading + "New words. ");
  await ui.until(() => app.read("book.md") === expected, true, "the typed words in the book on disk");
  await ui.saveState(page, "saved");
  assert.deepEqual(app.errors, []);
});
