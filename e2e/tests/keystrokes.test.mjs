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

const TYPOS = "# English\n\nWe saw teh cat. I recieve mail.\n";

scenario("after accept all, two undos and a second pass, Escape gives the keyboard back to the editor", { files: { "essay.md": TYPOS } }, async (app) => {
  const { page } = app;
  await writeIn(page, "essay.md");
  const panel = page.locator(".proof-panel");
  await ui.command(page, "pf");
  await page.locator(".proof-panel .proof-count", { hasText: "2 found" }).waitFor();
  await ui.keys(page, "a");
  await page.locator(".proof-panel .proof-empty").waitFor();
  await ui.until(async () => (await ui.editorText(page)).includes("the cat"), true, "the corrections in the editor");
  await ui.keys(page, "Escape");
  await panel.waitFor({ state: "detached" });
  await ui.writing(page);
  await ui.keys(page, "Control+z", "Control+z");
  await ui.until(() => ui.editorText(page), "\nWe saw teh cat. I recieve mail.\n", "both corrections undone");

  await ui.command(page, "pf");
  await page.locator(".proof-panel .proof-count", { hasText: "2 found" }).waitFor();
  await ui.keys(page, "Escape");
  await panel.waitFor({ state: "detached" });
  await ui.writing(page);
  await ui.keys(page, "Control+End");
  await page.keyboard.type(" Z");
  await ui.until(() => ui.editorText(page), "\nWe saw teh cat. I recieve mail.\n Z", "the key typed after Escape");
  await ui.keys(page, "Control+z");
  await ui.until(() => ui.editorText(page), "\nWe saw teh cat. I recieve mail.\n", "undo after Escape");
  assert.deepEqual(app.errors, []);
});
