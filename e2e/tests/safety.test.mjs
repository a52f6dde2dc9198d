// Nothing a writer wrote is lost: an undo that would drop new text is
// refused, keeping our edits keeps the other program's version beside the
// document, and text typed just before the tab closes still reaches the file.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = "# Claim\n\nOld text.\n\n# Objection\n\nBut walls fall.\n";
const OUTSIDE = "# Claim\n\nAnother program wrote this line.\n";
const WITH_ESSAY = { files: { "essay.md": ESSAY } };

function discarded(app) {
  const folder = app.path("essay.vx/discarded");
  return readdirSync(folder).map((name) => readFileSync(join(folder, name), "utf8"));
}

scenario("undo after writing in a new section is refused, and the section and its text stay", WITH_ESSAY, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "essay.md");
  await ui.until(() => ui.focusedRow(page).innerText(), "Claim", "the focused row");
  await ui.keys(page, "n");
  await ui.answerPrompt(page, "Fresh");
  await ui.until(() => ui.focusedRow(page).innerText(), "Fresh", "the new section focused");
  await ui.keys(page, "Enter");
  await ui.writing(page);
  await page.keyboard.type("Words that exist nowhere else.");
  await ui.until(() => app.read("essay.md").includes("Words that exist nowhere else."), true, "the words on disk");
  await ui.keys(page, "Shift+Escape");
  // Back in the outline with everything saved: the undo is the structural one.
  await page.locator(".writing.hidden").waitFor({ state: "attached" });
  // The keyboard left the hidden editor with it: the next key is the outline's.
  assert.equal(await page.evaluate(() => document.activeElement?.closest(".writing") ?? null), null);
  await ui.saveState(page, "saved");
  await ui.keys(page, "Control+z");
  await ui.notice(page, "Undoing would throw away text written in this section");
  await ui.saveState(page, "saved");
  assert.match(app.read("essay.md"), /#+ Fresh <!-- vx:\S+ -->\nWords that exist nowhere else\./);
  assert.deepEqual(app.errors, []);
});

scenario("keeping my edits over another program's change keeps its version in the discarded folder", WITH_ESSAY, async (app) => {
  const { page } = app;
  const watching = page.waitForResponse((res) => res.url().endsWith("/ipc/watch_document"));
  await ui.openFromStart(page, "essay.md");
  await watching;
  // Work of ours still on its way when the file changes: a save held back as a slow disk would.
  const held = [];
  await page.route("**/ipc/doc_save", (route) => held.push(route));
  await ui.until(() => ui.focusedRow(page).innerText(), "Claim", "the focused row");
  await ui.keys(page, "n");
  await ui.answerPrompt(page, "Reply");
  await ui.saveState(page, "saving");
  app.write("essay.md", OUTSIDE);
  const chooser = ui.dialog(page, "The file changed outside Plumeo");
  await chooser.waitFor();
  for (const route of held) await route.continue();
  await page.unroute("**/ipc/doc_save");

  await ui.keys(page, "k");
  await chooser.waitFor({ state: "detached" });
  await ui.notice(page, "the version the other program wrote is kept at");
  await ui.until(() => /#+ Reply <!--/.test(app.read("essay.md")), true, "our version on disk");
  assert.equal(discarded(app).filter((t) => t.includes("Another program wrote this line.")).length, 1);
  assert.deepEqual(app.errors, []);
});

scenario("text typed just before the tab closes reaches the file", WITH_ESSAY, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "essay.md");
  await ui.keys(page, "Enter");
  await ui.writing(page);
  await ui.placeCursor(page, "\nOld text.".length);
  await page.keyboard.type(" Last words before closing.");
  await page.close();
  await ui.until(() => app.read("essay.md").includes("Old text. Last words before closing."), true, "the last words on disk");
});
