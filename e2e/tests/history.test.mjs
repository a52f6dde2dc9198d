// A section's history as a writer meets it: three edits saved one after the
// other, the history view lists them with their times and sizes, shows how the
// chosen version differs from the current text, and Enter puts the first edit
// back into the editor as one change that is saved, journalled as a restore
// and taken back by Ctrl+Z. Esc closes the view and the keyboard goes home, in
// write mode and in structure mode alike.
import assert from "node:assert/strict";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = "# Claim\n\nFirst draft of the claim.\n\n# Objection\n\nUntouched.\n";

const withoutIds = (markdown) => markdown.replace(/ <!-- vx:\w+ -->/g, "");

/** Adds words after the section's last sentence and saves. */
async function appendAndSave(page, app, words) {
  const text = await ui.editorText(page);
  await ui.placeCursor(page, text.lastIndexOf(".") + 1);
  await page.keyboard.type(words);
  await ui.keys(page, "Control+s");
  await ui.until(() => app.read("essay.md").includes(words), true, `"${words}" saved`);
  await ui.saveState(page, "saved");
}

scenario("a section's saved versions, their difference from now, and restoring one", { files: { "essay.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "essay.md");
  await ui.keys(page, "g", "g", "j", "Enter");
  await ui.writing(page);
  for (const words of [" Alpha.", " Beta.", " Gamma."]) await appendAndSave(page, app, words);

  await ui.command(page, "hi");
  const view = ui.dialog(page, "History");
  await view.locator("h2", { hasText: "History: Claim" }).waitFor();
  const rows = view.locator(".version");
  await rows.first().waitFor();
  const list = await rows.allInnerTexts();
  assert.ok(list.length >= 3, `at least the three saves listed: ${JSON.stringify(list)}`);
  // Newest first, each saved a moment ago, with its size in characters.
  assert.match(list[0], /^(just now|\d+ min ago)\s+\d+ chars$/);
  const sizes = list.slice(0, 3).map((r) => Number(/(\d+) chars/.exec(r)[1]));
  assert.deepEqual([sizes[0] - sizes[1], sizes[1] - sizes[2]], [" Gamma.".length, " Beta.".length]);
  // The newest is the text as it stands.
  await view.locator(".same", { hasText: "Same as the current text" }).waitFor();

  // The first edit: restoring it takes Beta and Gamma out again.
  await ui.keys(page, "ArrowDown", "ArrowDown");
  assert.match(await view.locator(".version.on").innerText(), new RegExp(`${sizes[2]} chars`));
  await view.locator(".cm-deletedChunk", { hasText: "Beta. Gamma." }).waitFor();
  await view.locator(".cm-changedLine", { hasText: "First draft of the claim. Alpha." }).waitFor();
  assert.equal(await view.locator(".same").count(), 0);
  await ui.screenshot(page, "history-en");

  await ui.keys(page, "Enter");
  await view.waitFor({ state: "detached" });
  await ui.writing(page);
  await ui.notice(page, "Restored the version saved");
  assert.equal(await ui.editorText(page), "\nFirst draft of the claim. Alpha.\n\n");
  await ui.keys(page, "Control+s");
  await ui.until(() => withoutIds(app.read("essay.md")), "# Claim\n\nFirst draft of the claim. Alpha.\n\n# Objection\n\nUntouched.\n", "the restored version on disk");
  await ui.until(() => ui.journal(app, "essay.md").some((e) => e.ev === "restore"), true, "the restore journalled");

  // One change: a single undo brings the text before the restore back.
  await ui.keys(page, "Control+z");
  assert.equal(await ui.editorText(page), "\nFirst draft of the claim. Alpha. Beta. Gamma.\n\n");
  await ui.keys(page, "Control+s");
  await ui.until(() => app.read("essay.md").includes("Alpha. Beta. Gamma."), true, "the undo saved");

  // Esc closes the view and the editor has the keyboard again.
  await ui.command(page, "hi");
  await view.locator(".version").first().waitFor();
  await ui.keys(page, "Escape");
  await view.waitFor({ state: "detached" });
  await ui.writing(page);

  // From structure mode: the focused section's history, Esc back to the outline.
  await ui.keys(page, "Shift+Escape", "j");
  await ui.command(page, "hi");
  await view.locator("h2", { hasText: "History: Objection" }).waitFor();
  await ui.keys(page, "Escape");
  await view.waitFor({ state: "detached" });
  assert.equal(await ui.focusedRow(page).innerText(), "Objection");

  // The same view in Chinese.
  await ui.keys(page, "k");
  await ui.command(page, "ln");
  await ui.command(page, "hi");
  const zh = ui.dialog(page, "历史");
  await zh.locator("h2", { hasText: "历史：Claim" }).waitFor();
  // The restored version, saved once more.
  await ui.keys(page, "ArrowDown");
  await zh.locator(".cm-deletedChunk").waitFor();
  assert.match(await zh.locator(".version.on").innerText(), /(刚刚|\d+ 分钟前)\s+\d+ 字/);
  await ui.screenshot(page, "history-zh");
  await ui.keys(page, "Escape");
  await zh.waitFor({ state: "detached" });
});

scenario("naming a version from the section's history keeps the name", { files: { "essay.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "essay.md");
  await ui.keys(page, "g", "g", "j", "Enter");
  await ui.writing(page);
  await appendAndSave(page, app, " Alpha.");

  await ui.command(page, "hi");
  const view = ui.dialog(page, "History");
  await view.locator(".version").nth(1).waitFor();
  await ui.keys(page, "ArrowDown", "n");
  const input = view.getByRole("textbox", { name: /^Name this version/ });
  await input.waitFor();
  await page.keyboard.type("First draft");
  await ui.screenshot(page, "history-name-en");
  await ui.keys(page, "Enter");
  await input.waitFor({ state: "detached" });
  await ui.notice(page, "Named this version “First draft”");
  await view.locator(".version.on .name", { hasText: "First draft" }).waitFor();
  assert.equal(await view.locator(".version .name").count(), 1);
  // Esc while naming leaves the naming, not the view.
  await ui.keys(page, "ArrowUp", "n");
  await input.waitFor();
  await ui.keys(page, "Escape");
  await input.waitFor({ state: "detached" });
  assert.equal(await view.count(), 1);
  await ui.keys(page, "Escape");
  await view.waitFor({ state: "detached" });
  await ui.writing(page);

  // The name is the back end's: it is there when the view opens again, in Chinese too.
  await ui.command(page, "ln");
  await ui.command(page, "hi");
  const zh = ui.dialog(page, "历史");
  await zh.locator(".version .name", { hasText: "First draft" }).waitFor();
  await ui.keys(page, "n");
  const zhInput = zh.getByRole("textbox", { name: /^给这个版本起个名字/ });
  await zhInput.waitFor();
  await page.keyboard.type("定稿");
  await ui.keys(page, "Enter");
  await ui.notice(page, "已把这个版本命名为「定稿」");
  assert.deepEqual(await zh.locator(".version .name").allInnerTexts(), ["定稿", "First draft"]);
  await ui.screenshot(page, "history-name-zh");
  await ui.keys(page, "Escape");
  await zh.waitFor({ state: "detached" });
  assert.deepEqual(app.errors, []);
});

scenario("restoring a version's heading, from the outline and from the editor, and undoing it", { files: { "essay.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "essay.md");
  await ui.keys(page, "g", "g", "j");
  await ui.command(page, "rn");
  await ui.answerPrompt(page, "Thesis");
  await ui.until(() => ui.focusedRow(page).innerText(), "Thesis", "the renamed row");
  await ui.keys(page, "Control+s");
  await ui.until(() => ui.headings(app.read("essay.md")), ["# Thesis", "# Objection"], "the new heading on disk");

  await ui.command(page, "hi");
  const view = ui.dialog(page, "History");
  await view.locator("h2", { hasText: "History: Thesis" }).waitFor();
  await view.locator(".version").nth(1).waitFor();
  assert.equal(await view.locator(".heading-then").count(), 0);
  await ui.keys(page, "ArrowDown");
  await view.locator(".heading-then", { hasText: "This version's heading was “Claim”: t restores it" }).waitFor();
  await ui.screenshot(page, "history-heading-en");
  await ui.keys(page, "t");
  await view.waitFor({ state: "detached" });
  await ui.notice(page, "Restored the heading saved");
  await ui.until(() => ui.focusedRow(page).innerText(), "Claim", "the heading restored in the outline");
  await ui.saveState(page, "saved");
  await ui.until(() => ui.headings(app.read("essay.md")), ["# Claim", "# Objection"], "the old heading on disk");
  assert.match(app.read("essay.md"), /^# Claim <!-- vx:\w+ -->\n\nFirst draft of the claim\.\n/m);
  await ui.until(() => ui.journal(app, "essay.md").some((e) => e.ev === "restore" && e.heading === "Claim"), true, "the heading's restore journalled");

  // One undo takes it back.
  await ui.keys(page, "Control+z");
  await ui.until(() => ui.focusedRow(page).innerText(), "Thesis", "the undo");
  await ui.until(() => ui.headings(app.read("essay.md")), ["# Thesis", "# Objection"], "the undo on disk");

  // From the editor, in Chinese: the title field shows the heading brought back and keeps it.
  await ui.command(page, "ln");
  await ui.keys(page, "Enter");
  await ui.writing(page);
  await ui.command(page, "hi");
  const zh = ui.dialog(page, "历史");
  await zh.locator(".version").nth(1).waitFor();
  for (let i = 0; i < 6 && (await zh.locator(".heading-then").count()) === 0; i++) await ui.keys(page, "ArrowDown");
  await zh.locator(".heading-then", { hasText: "这个版本的标题是「Claim」" }).waitFor();
  await ui.screenshot(page, "history-heading-zh");
  await ui.keys(page, "t");
  await zh.waitFor({ state: "detached" });
  await ui.notice(page, "已恢复");
  await ui.writing(page);
  await ui.until(() => page.locator(".title-field").inputValue(), "Claim", "the title field");
  // Leaving the field does not send the old heading back.
  await ui.keys(page, "Shift+Escape");
  await ui.saveState(page, "saved");
  await ui.until(() => ui.headings(app.read("essay.md")), ["# Claim", "# Objection"], "the heading kept on disk");
  assert.deepEqual(app.errors, []);
});
