// What a new writer bumped into, mended: a new document never silently takes
// an existing file's place, choosers hide sidecar folders, a resting pointer
// never changes what Enter picks, the graveyard keeps its confirmation and
// lets the focus stay behind, resuming returns to where the writer was,
// browser-mode keys the browser keeps have page keys of their own, errors
// speak the interface language, and a silent reload says only what happened.
// One Plumeo for the file; each case starts again from the start page.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { after, before, test } from "node:test";
import { startApp } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = "# Essay\n\n## Claim\n\nWalls keep things in.\n\n## Evidence\n\nStones.\n\n## Objection\n\n## Coda\n\nSo it goes.\n";
const NOTES = "# Notes\n\nKeep me.\n";
const norm = (s) => s.replace(/\s+/g, " ").trim();

let app;
let page;

before(async () => {
  app = await startApp({ files: { "essay.md": ESSAY, "notes.md": NOTES, "old.vx/journal.jsonl": "" } });
  page = app.page;
});

after(async () => {
  await app?.stop();
});

/** Back to the start page with the page's state fresh (the stored settings stay). */
async function fresh() {
  await page.reload();
  await ui.startPage(page);
}

/** Opens the essay at its top: where an earlier case left it is forgotten first, in the page and in the back end's copy. */
async function openEssay() {
  // The page writes where it was as it unloads; forgotten once it has.
  await fresh();
  await page.evaluate(() => localStorage.removeItem("plumeo:positions"));
  await app.ipc("settings_save", { values: { "plumeo:positions": null } });
  await fresh();
  await ui.openFromStart(page, "essay.md");
  await ui.until(() => ui.focusedRow(page).innerText(), "Essay", "the focused row");
}

/** The lit option of the open chooser, as "n label". */
const lit = (dialog) => dialog.locator(".option.on").innerText().then(norm);

/** A failure leaves a picture and the server's log behind. */
async function step(name, body) {
  try {
    await body();
  } catch (err) {
    await ui.screenshot(page, `failed-walkthrough-${name}`).catch(() => {});
    if (err instanceof Error) err.message += `\n--- plumeo's log ---\n${app.log.join("")}`;
    throw err;
  }
}

test("a new document under an existing name asks about that exact file; keeping it leaves the file alone", () => step("replace", async () => {
  await fresh();
  await ui.keys(page, "n");
  const chooser = ui.dialog(page, "New document");
  await chooser.locator(".detail", { hasText: app.home }).waitFor();
  // The sidecar folder beside a document is not a place for documents.
  assert.deepEqual((await chooser.locator(".option").allInnerTexts()).map(norm), ["1 New file in this folder…", "2 Up one folder"]);
  await ui.keys(page, "Enter");
  await ui.answerPrompt(page, "notes");

  const confirm = ui.dialog(page, "“notes.md” already exists. Replace it with a new document?");
  await confirm.locator(".detail", { hasText: app.path("notes.md") }).waitFor();
  assert.equal(await lit(confirm), "2 Keep the file");
  await ui.screenshot(page, "walkthrough-replace-confirm");
  await ui.keys(page, "Escape");
  await confirm.waitFor({ state: "detached" });
  await ui.startPage(page);
  assert.equal(app.read("notes.md"), NOTES);

  // Enter on the default keeps it too.
  await ui.keys(page, "n");
  await chooser.waitFor();
  await ui.keys(page, "Enter");
  await ui.answerPrompt(page, "notes.md");
  await confirm.waitFor();
  await ui.keys(page, "Enter");
  await confirm.waitFor({ state: "detached" });
  assert.equal(app.read("notes.md"), NOTES);
  assert.equal(await page.locator("header.topbar").count(), 0, "no document was created");
}));

test("the graveyard: a resting pointer never changes the default, the palette confirms like d d, the focus stays behind", () => step("graveyard", async () => {
  await openEssay();
  await ui.keys(page, "j", "j", "j");
  await ui.until(() => ui.focusedRow(page).innerText(), "Objection", "the focused row");
  // An empty section invites writing...
  await page.locator(".readonly-body .empty-body").waitFor();

  const confirm = ui.dialog(page, "Move “Objection” to the graveyard?");
  await ui.keys(page, "d", "d");
  const cancel = await confirm.locator(".option", { hasText: "Cancel" }).boundingBox();
  await ui.keys(page, "Escape");
  await confirm.waitFor({ state: "detached" });

  // The pointer comes to rest where "Cancel" will appear, then the chooser opens under it.
  await page.mouse.move(cancel.x + cancel.width / 2, cancel.y + cancel.height / 2);
  await ui.keys(page, "d", "d");
  await confirm.waitFor();
  await page.waitForTimeout(300); // a moment for any hover the browser reports
  assert.equal(await lit(confirm), "1 Move to graveyard");
  // A real move lights the row under the pointer.
  await page.mouse.move(cancel.x + cancel.width / 2 + 4, cancel.y + cancel.height / 2);
  await ui.until(() => lit(confirm), "2 Cancel", "the lit option after a move");
  await ui.keys(page, "Escape");

  // From the palette the same confirmation stands between the writer and the graveyard.
  await page.mouse.move(5, 5);
  await ui.command(page, "rm");
  await confirm.waitFor();
  await ui.keys(page, "Escape");
  await confirm.waitFor({ state: "detached" });
  // Letters scattered through a detail line do not put the graveyard first.
  await page.keyboard.press("Control+k");
  await page.locator(".card.palette input").fill("vim");
  await page.locator(".card.palette .option").first().waitFor();
  assert.notEqual(norm(await page.locator(".card.palette .option.on .abbr").innerText()), "rm");
  await ui.keys(page, "Escape");
  await ui.outlineIs(page, ["essay", "  Essay", "    Claim", "    Evidence", "    Objection", "    Coda"]);

  await ui.keys(page, "d", "d");
  await ui.keys(page, "Enter");
  await ui.notice(page, "Moved to the graveyard");
  await ui.outlineIs(page, ["essay", "  Essay", "    Claim", "    Evidence", "    Coda", "    Graveyard", "      Objection"]);
  assert.equal(await ui.focusedRow(page).innerText(), "Coda");

  // ...but not from the graveyard, which is read-only.
  await ui.keys(page, "Shift+G");
  await ui.until(() => ui.focusedRow(page).innerText(), "Objection", "the focused row");
  await page.locator(".readonly-body").waitFor();
  assert.equal(await page.locator(".readonly-body .empty-body").count(), 0);
  await ui.screenshot(page, "walkthrough-graveyard");
}));

test("resuming a document returns to the section and the mode the writer left", () => step("resume", async () => {
  await openEssay();
  await ui.keys(page, "j", "j");
  await ui.until(() => ui.focusedRow(page).innerText(), "Evidence", "the focused row");
  await ui.keys(page, "Enter");
  await ui.writing(page);
  await ui.command(page, "cd");
  await ui.startPage(page);

  // "Continue essay.md" is the lit action: Enter resumes.
  await ui.keys(page, "Enter");
  await ui.documentOpen(page, "essay.md");
  await ui.writing(page);
  assert.equal((await ui.editorText(page)).trim(), "Stones.");
  await ui.keys(page, "Escape");
  await ui.until(() => ui.focusedRow(page).innerText(), "Evidence", "the focused row");

  // In structure mode elsewhere, from the recent list after a reload of the page.
  await ui.keys(page, "j");
  await ui.until(() => ui.focusedRow(page).innerText(), "Coda", "the focused row");
  await fresh();
  await ui.keys(page, "Enter");
  await ui.documentOpen(page, "essay.md");
  await ui.until(() => ui.focusedRow(page).innerText(), "Coda", "the focused row");
  assert.equal(await page.locator(".writing:not(.hidden)").count(), 0);
}));

test("in browser mode the commands on keys the browser keeps have keys of their own, shown wherever keys are", () => step("keys", async () => {
  await openEssay();
  await page.keyboard.press("Alt+n");
  const chooser = ui.dialog(page, "New document");
  await chooser.waitFor();
  await ui.keys(page, "Escape");
  await chooser.waitFor({ state: "detached" });

  await page.keyboard.press("Control+k");
  await page.locator(".card.palette input").fill("nw");
  assert.equal(await page.locator(".card.palette .option.on kbd").innerText(), "Alt+N");
  await page.locator(".card.palette input").fill("cd");
  assert.equal(await page.locator(".card.palette .option.on kbd").innerText(), "Alt+Shift+W");
  await ui.keys(page, "Escape");

  await page.keyboard.press("Control+Shift+?");
  const sheet = ui.dialog(page, "Cheat sheet");
  await sheet.waitFor();
  assert.ok((await sheet.innerText()).includes("Alt+W"), "the cheat sheet names Alt+W for the panel");
  assert.ok(!(await sheet.innerText()).includes("Ctrl+W"));
  await ui.screenshot(page, "walkthrough-cheatsheet-browser");
  await ui.keys(page, "Escape");

  await page.keyboard.press("Alt+Shift+W");
  await ui.startPage(page);
  await page.keyboard.press("Alt+o");
  await ui.dialog(page, "Open document").waitFor();
  await ui.keys(page, "Escape");
}));

test("a silent reload says what happened and nothing more", () => step("reload", async () => {
  await openEssay();
  await ui.saveState(page, "saved");
  app.write("essay.md", ESSAY.replace("So it goes.", "Written elsewhere."));
  await ui.notice(page, "Took the version on disk");
  const said = await page.locator(".notice-area .notice").innerText();
  assert.ok(!said.includes("discarded"), said);
  await ui.until(() => page.locator(".outline .row", { hasText: "Coda" }).locator(".preview").innerText(), "Written elsewhere.", "Coda's preview");
}));

test("the back end's errors reach the writer in the interface's language", () => step("errors", async () => {
  await openEssay();
  await ui.command(page, "ln");
  await page.locator("header.topbar .tag", { hasText: "结构" }).waitFor();
  await page.keyboard.press("Control+Shift+R");
  await ui.notice(page, "浏览器模式下没法在文件管理器里显示文件");
  // A file that is not UTF-8: the system's words kept, ours around them.
  writeFileSync(app.path("latin.md"), Buffer.from("# Caf\xe9\n", "latin1"));
  await page.keyboard.press("Alt+o");
  await ui.dialog(page, "打开文档").locator(".option", { hasText: "latin.md" }).click();
  await ui.notice(page, `读不了 "${app.path("latin.md")}"：不是有效的 UTF-8 文本`);
  await ui.screenshot(page, "walkthrough-error-zh");
  await ui.command(page, "ln");
  await page.locator("header.topbar .tag", { hasText: "Structure" }).waitFor();
}));
