// The document's history as a writer meets it: a section deleted for good is
// found in the outline of an earlier save, marked as gone, read, and brought
// back after the focused section with its heading and text; one undo takes it
// out again. Esc gives the keyboard back to the outline. In both languages.
import assert from "node:assert/strict";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = "# Claim\n\nFirst draft of the claim.\n\n# Cut\n\nWords worth keeping.\n\n# Objection\n\nUntouched.\n";

async function onDisk(app, lines) {
  await ui.saveState(app.page, "saved");
  await ui.until(() => ui.headings(app.read("essay.md")), lines, "the headings on disk");
}

async function confirm(page, title) {
  const card = ui.dialog(page, title);
  await card.waitFor();
  await ui.keys(page, "1");
  await card.waitFor({ state: "detached" });
}

scenario("a section deleted for good, found in the document's history and brought back", { files: { "essay.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "essay.md");
  await ui.outlineIs(page, ["essay", "  Claim", "  Cut", "  Objection"]);
  // Saved once as it stands, so the history holds the section with its id.
  await ui.keys(page, "Control+s");
  await ui.saveState(page, "saved");
  const cutId = /^# Cut <!-- vx:(\w+)/m.exec(app.read("essay.md"))?.[1];
  assert.ok(cutId, "the section has its id on disk");

  await ui.keys(page, "g", "g", "j", "j");
  assert.equal(await ui.focusedRow(page).innerText(), "Cut");
  await ui.keys(page, "d", "d");
  await confirm(page, "Move “Cut” to the graveyard?");
  await ui.until(() => ui.focusedRow(page).innerText(), "Objection", "the focus after burying");
  await ui.keys(page, "j", "j");
  assert.equal(await ui.focusedRow(page).innerText(), "Cut");
  await ui.command(page, "del");
  await confirm(page, "Delete “Cut” permanently?");
  await onDisk(app, ["# Claim", "# Objection", "# 坟场"]);
  assert.doesNotMatch(app.read("essay.md"), /Words worth keeping/);

  // From the claim: the document as the first save left it.
  await ui.keys(page, "g", "g", "j");
  assert.equal(await ui.focusedRow(page).innerText(), "Claim");
  await ui.command(page, "dhi");
  const view = ui.dialog(page, "Document history");
  const saves = view.locator(".version");
  await saves.first().waitFor();
  const listed = await saves.allInnerTexts();
  assert.ok(listed.length >= 2, `the saves listed: ${JSON.stringify(listed)}`);
  assert.match(listed[0], /^(just now|\d+ min ago)\s+\d+ changed$/);
  // The newest save has no section that is gone.
  await view.locator(".past", { hasText: "Objection" }).waitFor();
  assert.equal(await view.locator(".past.gone").count(), 0);

  for (let i = 1; i < listed.length; i++) await ui.keys(page, "ArrowDown");
  const gone = view.locator(".past.gone", { hasText: "Cut" });
  await gone.waitFor();
  assert.equal(await view.locator(".past.gone").count(), 1);
  assert.match(await view.locator(".past.on").innerText(), /^Cut\s+gone$/);
  await view.locator(".past-text", { hasText: "Words worth keeping." }).waitFor();
  await ui.keys(page, "ArrowRight");
  await page.locator(".hintbar", { hasText: "Enter brings a gone section back" }).waitFor();
  await ui.screenshot(page, "history-document-en");

  // A section still here is not doubled.
  await ui.keys(page, "ArrowUp", "Enter");
  await ui.notice(page, "This section is still in the document");
  await ui.keys(page, "ArrowDown", "Enter");
  await view.waitFor({ state: "detached" });
  await ui.notice(page, "Brought back “Cut”");
  await ui.outlineIs(page, ["essay", "  Claim", "  Cut", "  Objection", "  Graveyard"]);
  assert.equal(await ui.focusedRow(page).innerText(), "Cut");
  await onDisk(app, ["# Claim", "# Cut", "# Objection", "# 坟场"]);
  // Its heading, its id (so its own history goes on) and its text.
  assert.match(app.read("essay.md"), new RegExp(`^# Cut <!-- vx:${cutId} -->\\n+Words worth keeping\\.\\n`, "m"));
  await ui.until(() => ui.journal(app, "essay.md").some((e) => e.ev === "restore" && e.from === cutId), true, "the bringing back journalled");

  // One undo takes it out again.
  await ui.keys(page, "Control+z");
  await ui.outlineIs(page, ["essay", "  Claim", "  Objection", "  Graveyard"]);
  await onDisk(app, ["# Claim", "# Objection", "# 坟场"]);

  // Esc gives the keyboard back to the outline, where it was.
  await ui.keys(page, "g", "g", "j");
  await ui.command(page, "dhi");
  await view.locator(".version").first().waitFor();
  await ui.keys(page, "Escape");
  await view.waitFor({ state: "detached" });
  await ui.keys(page, "j");
  assert.equal(await ui.focusedRow(page).innerText(), "Objection");

  // In Chinese, from write mode: the same view, and Esc back into the editor.
  await ui.command(page, "ln");
  await ui.keys(page, "Enter");
  await ui.writing(page);
  await ui.command(page, "dhi");
  const zh = ui.dialog(page, "文档历史");
  await zh.locator(".version").first().waitFor();
  // The newest save is the undo's, which only took a section out of the tree.
  assert.match(await zh.locator(".version.on").innerText(), /^(刚刚|\d+ 分钟前)\s+只调整了结构$/);
  const all = await zh.locator(".version").count();
  for (let i = 1; i < all; i++) await ui.keys(page, "ArrowDown");
  assert.match(await zh.locator(".version.on").innerText(), /^(刚刚|\d+ 分钟前)\s+改动 3 节$/);
  await zh.locator(".past.gone", { hasText: "Cut" }).locator(".gone-mark", { hasText: "已不在" }).waitFor();
  await ui.screenshot(page, "history-document-zh");
  await ui.keys(page, "Escape");
  await zh.waitFor({ state: "detached" });
  await ui.writing(page);
  assert.deepEqual(app.errors, []);
});
