// Opening, creating, closing and resuming documents through the page's own
// file chooser, which stands in for the window's file dialogs in browser mode.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = "# On walls\n\nWalls keep things in.\n\n## Why\n\nBecause the field is open.\n";
const NOTES = "# Notes\n\nLoose ends.\n";


scenario("opens a document through the in-page chooser, walking into a folder and back up", { files: { "essays/on-walls.md": ESSAY, "notes.md": NOTES, "essays/drafts/old.md": NOTES } }, async (app) => {
  const { page } = app;
  await ui.startPage(page);
  await ui.keys(page, "o");

  const chooser = ui.dialog(page, "Open document");
  await chooser.locator(".detail", { hasText: app.home }).waitFor();
  assert.deepEqual(await chooser.locator(".option").allInnerTexts(), ["1\tUp one folder", "2\tessays/", "3\tnotes.md"].map(norm));
  await ui.screenshot(page, "chooser-open");

  await ui.keys(page, "2");
  await chooser.locator(".detail", { hasText: app.path("essays") }).waitFor();
  // Up and back in again: the folder we came from is the one lit.
  await ui.keys(page, "Backspace");
  await chooser.locator(".detail", { hasText: new RegExp(`${app.home}$`) }).waitFor();
  assert.equal(await chooser.locator(".option.on").innerText(), norm("2\tessays/"));
  await ui.keys(page, "Enter");
  await chooser.locator(".detail", { hasText: app.path("essays") }).waitFor();
  assert.equal(await chooser.locator(".option.on").innerText(), norm("3\ton-walls.md"));
  await ui.keys(page, "Enter");

  await ui.documentOpen(page, "on-walls.md");
  assert.deepEqual(await ui.rowTitles(page), ["on-walls", "On walls", "Why"]);
  await ui.saveState(page, "saved");
  await ui.screenshot(page, "document");
  assert.deepEqual(app.errors, []);
});

scenario("clicking works as well as keys, and Escape leaves the chooser without opening anything", { files: { "essays/on-walls.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.startPage(page);
  await page.getByRole("button", { name: "Open document" }).click();
  const chooser = ui.dialog(page, "Open document");
  await chooser.getByRole("button", { name: "essays/" }).click();
  await chooser.locator(".detail", { hasText: app.path("essays") }).waitFor();
  await ui.keys(page, "Escape");
  await chooser.waitFor({ state: "detached" });
  await ui.startPage(page);

  // The chooser comes back where the writer left it.
  await ui.keys(page, "o");
  await chooser.locator(".detail", { hasText: app.path("essays") }).waitFor();
  await chooser.getByRole("button", { name: "on-walls.md" }).click();
  await ui.documentOpen(page, "on-walls.md");
});

scenario("creates a new document under a typed name, adding .md", { files: { "essays/on-walls.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.startPage(page);
  await ui.keys(page, "n");
  const chooser = ui.dialog(page, "New document");
  await chooser.locator(".detail", { hasText: app.home }).waitFor();
  // Only folders are offered: a new file goes into one of them.
  assert.deepEqual(await chooser.locator(".option").allInnerTexts(), ["1\tNew file in this folder…", "2\tUp one folder", "3\tessays/"].map(norm));
  await ui.keys(page, "3");
  await chooser.locator(".detail", { hasText: app.path("essays") }).waitFor();
  await ui.keys(page, "Enter");

  const prompt = ui.dialog(page, `Name of the new file (in ${app.path("essays")})`);
  await prompt.waitFor();
  assert.equal(await prompt.locator("input").inputValue(), "Untitled.md");
  await ui.answerPrompt(page, "counterpoint");

  await ui.documentOpen(page, "counterpoint.md");
  await ui.saveState(page, "saved");
  assert.ok(existsSync(app.path("essays/counterpoint.md")), "the new file is on disk");
  assert.deepEqual(app.errors, []);
});

scenario("a document opened and left alone shows saved, closes to the start page, and resumes from the recent list", { files: { "on-walls.md": ESSAY, "notes.md": NOTES } }, async (app) => {
  const { page } = app;
  await ui.startPage(page);

  // Open two documents one after the other, so one is the last and one is recent.
  await ui.keys(page, "o");
  await ui.dialog(page, "Open document").getByRole("button", { name: "notes.md" }).click();
  await ui.documentOpen(page, "notes.md");
  await ui.saveState(page, "saved");
  await ui.command(page, "op");
  await ui.dialog(page, "Open document").getByRole("button", { name: "on-walls.md" }).click();
  await ui.documentOpen(page, "on-walls.md");
  await ui.saveState(page, "saved");
  const before = app.read("on-walls.md");

  await ui.command(page, "cd");
  const start = await ui.startPage(page);
  await start.getByRole("button", { name: /Continue on-walls\.md/ }).waitFor();
  await start.locator(".start-section", { hasText: "Recent" }).waitFor();
  await start.getByRole("button", { name: /notes\.md/ }).waitFor();
  await ui.screenshot(page, "start-recent");
  // Nothing typed, nothing changed: closing leaves the text as it was, bar the ids the reader gave it.
  assert.deepEqual(ui.headings(app.read("on-walls.md")), ui.headings(before));

  // The digit opens the first recent file; closing again, Enter resumes the last one.
  await ui.keys(page, "1");
  await ui.documentOpen(page, "notes.md");
  await ui.command(page, "cd");
  await (await ui.startPage(page)).getByRole("button", { name: /Continue notes\.md/ }).waitFor();
  await ui.keys(page, "Enter");
  await ui.documentOpen(page, "notes.md");
  assert.deepEqual(await ui.rowTitles(page), ["notes", "Notes"]);
  assert.deepEqual(app.errors, []);
});

/** Playwright reads the number and the label of a row as two lines. */
function norm(text) {
  return text.replace("\t", "\n");
}
