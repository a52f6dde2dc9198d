// A book-length document: typing in one of its 20,000 sections reaches the
// file with every other byte as it was.
import assert from "node:assert/strict";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";
import { book, ulid } from "../lib/book.mjs";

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
