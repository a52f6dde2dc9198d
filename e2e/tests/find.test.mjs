// Finding, counting, targets and provenance as a writer meets them: Ctrl+F in
// the section finds and replaces (undone by the editor's undo), Ctrl+Shift+F
// finds a phrase in another section and opens it with the phrase selected, a
// document target's progress line moves as the writer types, and the
// provenance overlay shows typed and pasted text apart.
import assert from "node:assert/strict";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = "# Claim\n\nOld text with a needle here.\n\n# Objection\n\nBut walls fall. The far phrase lives here.\n";

/** The editor's selection as the text it covers, with the field's offsets. */
function selection(page) {
  return page.locator(".writing .cm-content").evaluate((el) => {
    const s = el.cmTile.root.view.state;
    const r = s.selection.main;
    return { from: r.from, to: r.to, text: s.sliceDoc(r.from, r.to) };
  });
}

const fillWidth = (page) => page.locator(".progress-line .progress-fill").evaluate((el) => parseFloat(el.style.width));
const countsText = (page) => page.locator("header.topbar .counts > span").allInnerTexts().then((t) => t.join(" | "));

scenario("find in the section and across the document, a target's progress, and where the words came from", { files: { "essay.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "essay.md");
  // Each outline row carries its section's count (its body: the title names it).
  await page.locator(".outline .row", { hasText: "Objection" }).locator(".row-count", { hasText: "8" }).waitFor();

  // Ctrl+F in the section: CodeMirror's panel, in our words.
  await ui.keys(page, "g", "g", "j", "Enter");
  await ui.writing(page);
  await ui.keys(page, "Control+f");
  const panel = page.locator(".writing .cm-search");
  await panel.waitFor();
  // Typed, as the panel takes its query from the keys.
  await page.keyboard.type("needle");
  await ui.keys(page, "Enter");
  await ui.until(() => selection(page).then((s) => s.text), "needle", "the match selected");
  await panel.locator("input[name=replace]").click();
  await page.keyboard.type("pin");
  await ui.screenshot(page, "find-section");
  await panel.locator("button[name=replace]").click();
  await ui.until(() => ui.editorText(page), "\nOld text with a pin here.\n\n", "the text after replace");
  await ui.keys(page, "Escape");
  await panel.waitFor({ state: "detached" });
  await ui.writing(page);
  await ui.until(() => /with a pin here/.test(app.read("essay.md")), true, "the replacement on disk");
  // The replacement is an editor change like typing: the editor's undo takes it back.
  await ui.keys(page, "Control+z");
  await ui.until(() => ui.editorText(page), "\nOld text with a needle here.\n\n", "the text after undo");

  // Ctrl+Shift+F from the outline finds a phrase in another section and opens it selected.
  await ui.keys(page, "Shift+Escape");
  await ui.keys(page, "Control+Shift+f");
  const find = page.locator(".card.find");
  await find.locator("input").fill("FAR PHRASE");
  await find.locator(".match.on mark", { hasText: "far phrase" }).waitFor();
  assert.equal(await find.locator(".find-path").first().innerText(), "Objection");
  assert.equal(await find.locator(".find-summary").innerText(), "Found 1");
  await ui.screenshot(page, "find-document");
  await ui.keys(page, "Enter");
  await find.waitFor({ state: "detached" });
  await ui.writing(page);
  assert.equal(await page.locator(".writing .title-field").inputValue(), "Objection");
  assert.deepEqual(await selection(page), { from: 21, to: 31, text: "far phrase" });

  // The counts follow the typing at once; a document target's line moves with them.
  await ui.keys(page, "Shift+Escape", "g", "g");
  await ui.command(page, "tg");
  await ui.answerPrompt(page, "40");
  await ui.notice(page, "Target set to 40");
  const before = await fillWidth(page);
  await ui.keys(page, "j", "Enter");
  await ui.writing(page);
  const countsBefore = await countsText(page);
  assert.equal(countsBefore, "Section 6 | Whole 14");
  await ui.keys(page, "Control+End");
  await page.keyboard.type(" Five more words typed here.");
  await ui.until(() => countsText(page), "Section 11 | Whole 19 | Today +5", "the counts as typed, and the gain since the day began");
  await ui.until(() => fillWidth(page).then((w) => w > before), true, "the progress line moving");
  assert.equal(await fillWidth(page), 47.5);
  await ui.screenshot(page, "find-target");

  // A paste from an assistant, then the provenance overlay shows both sources.
  await ui.pasteText(page, " Generated sentence.");
  await ui.dialog(page, "Where does this text come from?").waitFor();
  await ui.keys(page, "a");
  await ui.until(() => ui.journal(app, "essay.md").some((e) => e.ev === "paste" && e.src === "pasted-ai"), true, "the paste journalled");
  await ui.until(() => ui.journal(app, "essay.md").some((e) => e.ev === "input" && e.src === "typed-self"), true, "the typing journalled");
  await ui.command(page, "prov");
  const prov = ui.dialog(page, "Provenance");
  await prov.locator(".chart [data-source='prov.typed-self']").waitFor();
  await prov.locator(".chart [data-source='prov.pasted-ai']").waitFor();
  assert.match(await prov.locator(".share").innerText(), /% typed by you/);
  await ui.screenshot(page, "find-provenance");
  await ui.keys(page, "Escape");
  await prov.waitFor({ state: "detached" });
  assert.deepEqual(app.errors, []);
});
