// File names the page cannot carry: a name that is not UTF-8 reaches the page
// altered, so the chooser shows it with the reason and never tries to open it.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const NOTES = "# Notes\n\nLoose ends.\n";
const REASON = "(cannot be opened: the name is not valid UTF-8; rename it first)";

scenario("a name that is not UTF-8 is shown as not openable, and picking it opens nothing", { files: { "notes.md": NOTES } }, async (app) => {
  const { page } = app;
  // "café.md" written in Latin-1: the é is the single byte E9.
  writeFileSync(Buffer.concat([Buffer.from(app.home + "/caf"), Buffer.from([0xe9]), Buffer.from(".md")]), NOTES);
  await ui.startPage(page);
  await ui.keys(page, "o");

  const chooser = ui.dialog(page, "Open document");
  await chooser.locator(".detail", { hasText: app.home }).waitFor();
  assert.deepEqual(await chooser.locator(".option").allInnerTexts(),
    ["1\tUp one folder", `2\tcaf\uFFFD.md ${REASON}`, "3\tnotes.md"].map(norm));
  // The file that can be opened is the one lit.
  assert.equal(await chooser.locator(".option.on").innerText(), norm("3\tnotes.md"));

  // Picked, it leaves the chooser where it is; the other file still opens.
  await ui.keys(page, "2");
  await chooser.locator(".detail", { hasText: app.home }).waitFor();
  assert.equal(await chooser.locator(".option").count(), 3);
  await ui.keys(page, "3");
  await ui.documentOpen(page, "notes.md");
  assert.deepEqual(app.errors, []);
});

function norm(text) {
  return text.replace("\t", "\n");
}
