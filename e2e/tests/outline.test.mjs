// Building and reshaping an essay from the keyboard alone, then reading the
// file on disk: what the writer saw must be what was written.
import assert from "node:assert/strict";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";


scenario("keyboard only: o, i, n with titles, demote and promote, graveyard with d d, undo and redo", { files: { "essay.md": "" } }, async (app) => {
  const { page } = app;
  await ui.startPage(page);
  await ui.keys(page, "o");
  await ui.dialog(page, "Open document").locator(".option.on", { hasText: "essay.md" }).waitFor();
  await ui.keys(page, "Enter");
  await ui.documentOpen(page, "essay.md");
  await ui.outlineIs(page, ["essay"]);

  await ui.keys(page, "n");
  await ui.dialog(page, "Title of the new child").waitFor();
  await ui.answerPrompt(page, "Claim");
  await ui.outlineIs(page, ["essay", "  Claim"]);
  await ui.keys(page, "o");
  await ui.answerPrompt(page, "Objection");
  await ui.outlineIs(page, ["essay", "  Claim", "  Objection"]);
  await ui.keys(page, "i");
  await ui.answerPrompt(page, "Evidence");
  await ui.outlineIs(page, ["essay", "  Claim", "  Evidence", "  Objection"]);
  await ui.keys(page, "n");
  await ui.answerPrompt(page, "Source");
  await ui.outlineIs(page, ["essay", "  Claim", "  Evidence", "    Source", "  Objection"]);
  assert.equal(await ui.focusedRow(page).innerText(), "Source");
  await ui.screenshot(page, "outline");

  // Demote the objection under the evidence, then promote it back.
  await ui.keys(page, "j");
  await ui.until(() => ui.focusedRow(page).innerText(), "Objection", "the focused row");
  await page.keyboard.press("Control+k");
  await page.locator(".card.palette input").fill("dm");
  await page.locator(".card.palette .option.on").waitFor();
  await ui.screenshot(page, "palette");
  await ui.keys(page, "Enter");
  await ui.outlineIs(page, ["essay", "  Claim", "  Evidence", "    Source", "    Objection"]);
  await ui.command(page, "pm");
  await ui.outlineIs(page, ["essay", "  Claim", "  Evidence", "    Source", "  Objection"]);

  // d d asks first; the graveyard is an aside at the end that keeps the node.
  await ui.keys(page, "k", "d", "d");
  const confirm = ui.dialog(page, "Move “Source” to the graveyard?");
  await confirm.waitFor();
  await ui.keys(page, "1");
  await confirm.waitFor({ state: "detached" });
  const buried = ["essay", "  Claim", "  Evidence", "  Objection", "  Graveyard", "    Source"];
  await ui.outlineIs(page, buried);

  await ui.keys(page, "Control+z");
  await ui.outlineIs(page, ["essay", "  Claim", "  Evidence", "    Source", "  Objection"]);
  await ui.keys(page, "Control+Shift+z");
  await ui.outlineIs(page, buried);

  await ui.saveState(page, "saved");
  await ui.until(() => ui.headings(app.read("essay.md")), [
    "# Claim", "# Evidence", "# Objection", "# 坟场", "## Source",
  ], "the headings on disk");
  assert.match(app.read("essay.md"), /^# 坟场 <!-- vx:\S+ aside role=grave -->$/m);
  assert.deepEqual(app.errors, []);
});
