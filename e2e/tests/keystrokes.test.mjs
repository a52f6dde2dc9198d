// Every keystroke lands where the writer put it: typing on straight after
// Ctrl+S, the first key after resuming a document, a rename made just before
// the tab closes, and the keyboard after the proofreading panel closes.
import assert from "node:assert/strict";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

// Headings without ids: the first save is the one that writes them.
const BARE = "# Claim\n\nOld text.\n\n# Objection\n\nBut walls fall.\n";

async function writeIn(page, file) {
  await ui.openFromStart(page, file);
  await ui.keys(page, "Enter");
  await ui.writing(page);
}

scenario("typing on right after Ctrl+S keeps the editor's keyboard and every word reaches the file", { files: { "essay.md": BARE } }, async (app) => {
  const { page } = app;
  await writeIn(page, "essay.md");
  await ui.placeCursor(page, "\nOld text.".length);
  // Each round saves before the typed words were sent, then types on at once.
  for (const [before, after] of [[" One", " two three"], [" four", " five six"]]) {
    await page.keyboard.type(before);
    await ui.keys(page, "Control+s");
    await page.keyboard.type(after);
  }
  await ui.until(() => ui.editorText(page), "\nOld text. One two three four five six\n\n", "the editor's text");
  await ui.writing(page);
  await ui.until(() => /Old text\. One two three four five six\n/.test(app.read("essay.md")), true, "every word on disk");
  await ui.saveState(page, "saved");
  assert.match(app.read("essay.md"), /^# Claim <!-- vx:\S+ -->\n/);
  assert.deepEqual(app.errors, []);
});
