// More of the outline from the keyboard alone: moving through the palette's
// target picker, the graveyard's way back and its permanent delete, input
// method composition that must not trigger keys, and screenshots of the
// outline and the columns view. Every step is checked on disk as well.
import assert from "node:assert/strict";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = [
  "# Claim", "", "Walls keep things in.", "",
  "# Evidence", "", "The field was open.", "",
  "## Source", "", "An old survey.", "",
  "# Objection", "", "Walls also keep things out.", "",
].join("\n");
const WITH_ESSAY = { files: { "essay.md": ESSAY } };
const START = ["essay", "  Claim", "  Evidence", "    Source", "  Objection"];

/** Opens essay.md from the start page with the keyboard. */
async function openEssay(page) {
  await ui.startPage(page);
  await ui.keys(page, "o");
  await ui.dialog(page, "Open document").locator(".option.on", { hasText: "essay.md" }).waitFor();
  await ui.keys(page, "Enter");
  await ui.documentOpen(page, "essay.md");
  await ui.outlineIs(page, START);
}

/** Picks a node in the palette's target picker by typing its title. */
async function pickTarget(page, title) {
  const picker = ui.dialog(page, "Choose a target node…");
  const input = picker.locator("input");
  await input.waitFor();
  await input.fill(title);
  await picker.locator(".option.on .label", { hasText: title }).waitFor();
  await page.keyboard.press("Enter");
  await page.locator(".card.palette").waitFor({ state: "detached" });
}

/** Focuses a row through search (s) and its target picker. */
async function focusRow(page, title) {
  await ui.keys(page, "s");
  await pickTarget(page, title);
  await ui.until(() => ui.focusedRow(page).innerText(), title, "the focused row");
}

/** Types a command word in the palette and runs it once that very command is highlighted. */
async function runCommand(page, word) {
  await page.keyboard.press("Control+k");
  const input = page.locator(".card.palette input");
  await input.waitFor();
  await input.fill(word);
  await page.locator(".card.palette .option.on .abbr", { hasText: new RegExp(`^${word}$`) }).waitFor();
  await page.keyboard.press("Enter");
}

/** Runs a palette command whose target is then picked by title. */
async function commandWithTarget(page, word, title) {
  await runCommand(page, word);
  await pickTarget(page, title);
}

/** Waits until the saved file's headings read these lines. */
async function onDisk(app, lines) {
  await ui.saveState(app.page, "saved");
  await ui.until(() => ui.headings(app.read("essay.md")), lines, "the headings on disk");
}

scenario("move: the palette's target picker puts a section under the chosen parent, on disk too", WITH_ESSAY, async (app) => {
  const { page } = app;
  await openEssay(page);
  await focusRow(page, "Objection");

  await commandWithTarget(page, "mv", "Claim");
  await ui.outlineIs(page, ["essay", "  Claim", "    Objection", "  Evidence", "    Source"]);
  assert.equal(await ui.focusedRow(page).innerText(), "Objection");

  await onDisk(app, ["# Claim", "## Objection", "# Evidence", "## Source"]);
  // The section's body travelled with its heading.
  assert.match(app.read("essay.md"), /^## Objection.*\n+Walls also keep things out\.\n/m);
  assert.deepEqual(app.errors, []);
});

scenario("aside on, then off: the section goes behind its siblings and comes back where it stood, on disk too", WITH_ESSAY, async (app) => {
  const { page } = app;
  await openEssay(page);
  await focusRow(page, "Evidence");

  await runCommand(page, "as");
  await ui.outlineIs(page, ["essay", "  Claim", "  Objection", "  Evidence", "    Source"]);
  await page.locator(".outline .row.on.aside").waitFor();
  await onDisk(app, ["# Claim", "# Objection", "# Evidence", "## Source"]);

  await runCommand(page, "as");
  await ui.outlineIs(page, START);
  assert.equal(await ui.focusedRow(page).innerText(), "Evidence");
  await onDisk(app, ["# Claim", "# Evidence", "## Source", "# Objection"]);
  assert.equal(app.read("essay.md").replace(/ <!--.*?-->/g, ""), ESSAY);
  assert.deepEqual(app.errors, []);
});

scenario("graveyard, restore through the target picker, then delete permanently inside the graveyard", WITH_ESSAY, async (app) => {
  const { page } = app;
  await openEssay(page);

  // d d asks first, then buries the section.
  await focusRow(page, "Source");
  await ui.keys(page, "d", "d");
  const bury = ui.dialog(page, "Move “Source” to the graveyard?");
  await bury.waitFor();
  await ui.keys(page, "1");
  await bury.waitFor({ state: "detached" });
  await ui.outlineIs(page, ["essay", "  Claim", "  Evidence", "  Objection", "  Graveyard", "    Source"]);
  await onDisk(app, ["# Claim", "# Evidence", "# Objection", "# 坟场", "## Source"]);

  // Restore it under another parent than the one it left.
  await focusRow(page, "Source");
  await commandWithTarget(page, "rs", "Objection");
  // The emptied graveyard stays at the end.
  await ui.outlineIs(page, ["essay", "  Claim", "  Evidence", "  Objection", "    Source", "  Graveyard"]);
  await onDisk(app, ["# Claim", "# Evidence", "# Objection", "## Source", "# 坟场"]);
  assert.match(app.read("essay.md"), /^## Source.*\n+An old survey\.\n/m);

  // Bury the claim, then delete it for good from inside the graveyard.
  await focusRow(page, "Claim");
  await ui.keys(page, "d", "d");
  const buryClaim = ui.dialog(page, "Move “Claim” to the graveyard?");
  await buryClaim.waitFor();
  await ui.keys(page, "1");
  await buryClaim.waitFor({ state: "detached" });
  await ui.outlineIs(page, ["essay", "  Evidence", "  Objection", "    Source", "  Graveyard", "    Claim"]);
  await onDisk(app, ["# Evidence", "# Objection", "## Source", "# 坟场", "## Claim"]);

  await focusRow(page, "Claim");
  await runCommand(page, "del");
  const purge = ui.dialog(page, "Delete “Claim” permanently?");
  await purge.waitFor();
  await ui.keys(page, "1");
  await purge.waitFor({ state: "detached" });
  await ui.outlineIs(page, ["essay", "  Evidence", "  Objection", "    Source", "  Graveyard"]);
  await onDisk(app, ["# Evidence", "# Objection", "## Source", "# 坟场"]);
  assert.doesNotMatch(app.read("essay.md"), /Walls keep things in/);
  assert.deepEqual(app.errors, []);
});

/** Which element has focus, described well enough to tell inputs and rows apart. */
function activeElement(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    return el ? `${el.tagName.toLowerCase()}.${[...el.classList].join(".")}|${el.closest(".card")?.getAttribute("aria-label") ?? ""}` : "";
  });
}

/** A composition session: starts composing, presses keys that are bindings elsewhere, then commits. */
async function compose(page, cdp, presses, text) {
  // Records whether the page saw each key as part of the composition, so a pass means something.
  await page.evaluate(() => {
    window.__keysSeen = [];
    window.addEventListener("keydown", (e) => window.__keysSeen.push(`${e.key}:${e.isComposing}`), { capture: true });
  });
  await cdp.send("Input.imeSetComposition", { text: "ni", selectionStart: 2, selectionEnd: 2 });
  for (const p of presses) await page.keyboard.press(p);
  await cdp.send("Input.insertText", { text });
  const seen = await page.evaluate(() => window.__keysSeen);
  assert.ok(seen.length >= presses.length && seen.every((k) => k.endsWith(":true")), `keys seen: ${seen}`);
}

scenario("IME: keys pressed while composing in the palette or a prompt fire no binding, and the composed text lands", WITH_ESSAY, async (app) => {
  const { page } = app;
  await openEssay(page);
  await focusRow(page, "Evidence");
  const cdp = await page.context().newCDPSession(page);

  // Palette: Enter would run the highlighted command, Escape would close it, arrows would move the highlight.
  await page.keyboard.press("Control+k");
  const input = page.locator(".card.palette input");
  await input.waitFor();
  const focusBefore = await activeElement(page);
  const highlighted = await page.locator(".card.palette .option.on").innerText();
  await compose(page, cdp, ["Enter", "Escape", "ArrowDown", "Control+k"], "你");
  await ui.until(() => input.inputValue(), "你", "the palette's input");
  assert.equal(await activeElement(page), focusBefore);
  assert.equal(await page.locator(".card.palette").count(), 1);
  await ui.outlineIs(page, START);
  assert.equal(await ui.focusedRow(page).innerText(), "Evidence");
  // The text typed after composing is still a query: clearing it brings back the same first row.
  await input.fill("");
  await ui.until(() => page.locator(".card.palette .option.on").innerText(), highlighted, "the highlighted row");
  await ui.keys(page, "Escape");
  await page.locator(".card.palette").waitFor({ state: "detached" });

  // Prompt: Enter would confirm it, Escape would cancel it.
  await ui.keys(page, "n");
  const prompt = ui.dialog(page, "Title of the new child");
  const field = prompt.locator("input");
  await field.waitFor();
  await compose(page, cdp, ["Enter", "Escape"], "证据");
  await ui.until(() => field.inputValue(), "证据", "the prompt's input");
  assert.equal(await prompt.count(), 1);
  assert.equal(await page.evaluate(() => document.activeElement?.tagName), "INPUT");
  await ui.outlineIs(page, START);

  // Out of composition, Enter confirms with the composed title.
  await ui.keys(page, "Enter");
  await prompt.waitFor({ state: "detached" });
  await ui.outlineIs(page, ["essay", "  Claim", "  Evidence", "    Source", "    证据", "  Objection"]);
  await onDisk(app, ["# Claim", "# Evidence", "## Source", "## 证据", "# Objection"]);
  assert.deepEqual(app.errors, []);
});

scenario("screenshots of the outline and the columns view", WITH_ESSAY, async (app) => {
  const { page } = app;
  await openEssay(page);
  await focusRow(page, "Evidence");
  await ui.screenshot(page, "outline-more-outline");

  await runCommand(page, "co");
  await page.locator(".card.palette").waitFor({ state: "detached" });
  const columns = page.locator(".columns");
  await columns.waitFor();
  await columns.locator("section").nth(2).waitFor();
  await columns.getByText("Source").first().waitFor();
  await ui.screenshot(page, "outline-more-columns");
  assert.deepEqual(app.errors, []);
});
