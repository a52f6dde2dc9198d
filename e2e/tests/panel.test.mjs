// The materials and discussions panel against the fake `claude`
// (tests/fake_claude): a chat on a section streams its answer, the writer
// distills a sentence into the body (in the file, with its ledger event),
// links and quotes come from the clipboard, notes are edited, items move and
// go, and the outline's badge counts follow every change.
import assert from "node:assert/strict";
import { join } from "node:path";
import { REPO, scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = "# 论墙\n\n墙把东西围在里面。\n\n## 为什么\n\n因为田野是开阔的。\n\n## 怎么办\n\n先砌一段。\n";
const FAKE = join(REPO, "tests/fake_claude");
const DOT_PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

const row = (title) => `.outline .row[data-node-id]:has(.title > span:text-is("${title}"))`;
const panel = ".side-panel";

/** The outline's materials badge of a section, "" when it has none. */
function badge(page, title) {
  return page.locator(row(title)).evaluate((el) => el.querySelector(".badge.materials")?.textContent ?? "");
}

function badges(page) {
  return Promise.all([badge(page, "为什么"), badge(page, "怎么办")]);
}

/** Puts text on the browser's clipboard, as copying in another window would. */
function copy(page, text) {
  return page.evaluate((t) => navigator.clipboard.writeText(t), text);
}

async function collect(page, clipboard, kind) {
  await copy(page, clipboard);
  await ui.command(page, "cl");
  const card = page.locator(".card.collect");
  await card.locator(`.kind:text-is("${kind}")`).waitFor();
  assert.equal(await card.locator("textarea").inputValue(), clipboard.trim());
  return card;
}

scenario("the panel: a chat distilled into the body, links and quotes collected, edited, moved and deleted", { files: { "walls.md": ESSAY }, lang: "zh-CN", path: [FAKE] }, async (app) => {
  const { page } = app;
  const port = new URL(page.url()).port;
  await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: `http://127.0.0.1:${port}` });
  await ui.startPage(page);
  await ui.keys(page, "o");
  await ui.dialog(page, "打开文档").locator(".option", { hasText: "walls.md" }).click();
  await ui.documentOpen(page, "walls.md");
  await page.locator(row("为什么")).click();
  const why = await page.locator(row("为什么")).getAttribute("data-node-id");
  const how = await page.locator(row("怎么办")).getAttribute("data-node-id");

  // A chat on the section: the answer streams into the transcript.
  await ui.command(page, "dc");
  const input = page.locator(`${panel} .talk-input textarea`);
  await input.waitFor();
  await page.locator(`${panel} .panel-head .chip.discussion.live`).waitFor();
  await input.fill("墙有必要吗？");
  await input.press("Enter");
  await page.locator(`${panel} .reader.discussion`, { hasText: "You said: 墙有必要吗？" }).waitFor();
  await page.locator(`${panel} .talk-status`, { hasText: "思考中" }).waitFor({ state: "detached" });
  assert.equal(await input.inputValue(), "");
  await ui.until(() => badges(page), ["1", ""], "badges after the chat");
  await ui.screenshot(page, "panel-discussion");

  // A send after the process ended resumes it first, then sends once.
  await input.fill("fake: exit now");
  await input.press("Enter");
  await page.locator(`${panel} .talk-status`, { hasText: "会话已停，发送将自动续聊" }).waitFor();
  await input.fill("还在吗？");
  await input.press("Enter");
  await page.locator(`${panel} .reader.discussion`, { hasText: "You said: 还在吗？" }).waitFor();
  const [talk] = await app.ipc("material_list");
  assert.deepEqual((await app.ipc("discussion_get", { id: talk.id })).turns.map((turn) => turn.text), [
    "墙有必要吗？", "You said: 墙有必要吗？", "fake: exit now", "还在吗？", "You said: 还在吗？",
  ]);

  // Distilling: the writer's own sentence goes into the section's body and the ledger.
  await page.locator(`${panel} .talk-input .distill`).click();
  await input.fill("墙之所以必要，是因为田野开阔。");
  await input.press("Enter");
  await ui.notice(page, "已写入「为什么」，账本已挂链");
  assert.equal(await ui.editorText(page), "\n因为田野是开阔的。\n\n墙之所以必要，是因为田野开阔。\n");
  const section = () => app.read("walls.md").replace(/<!--.*?-->/g, "").split("## ")[1];
  await ui.until(section, "为什么 \n\n因为田野是开阔的。\n\n墙之所以必要，是因为田野开阔。\n", "the section in the file");
  const [meta] = await app.ipc("material_list");
  await ui.until(
    () => ui.journal(app, "walls.md").filter((e) => e.ev === "distill").map((e) => [e.node, e.discussionId, e.src, e.changes[0].insert]),
    [[why, meta.id, "typed-self", "\n\n墙之所以必要，是因为田野开阔。\n"]],
    "the distill ledger event",
  );

  // The switch turned off with that; again, now that the section is open in the editor and its text ends with one line break.
  await page.locator(`${panel} .talk-input .distill.on`).waitFor({ state: "detached" });
  await page.locator(`${panel} .talk-input .distill`).click();
  await input.fill("第二句。");
  await input.press("Enter");
  await ui.until(() => ui.editorText(page), "\n因为田野是开阔的。\n\n墙之所以必要，是因为田野开阔。\n\n第二句。\n", "the second distill in the editor");
  await ui.until(section, "为什么 \n\n因为田野是开阔的。\n\n墙之所以必要，是因为田野开阔。\n\n第二句。\n", "the second distill in the file");
  await ui.until(
    () => ui.journal(app, "walls.md").filter((e) => e.ev === "distill").map((e) => e.changes[0].insert),
    ["\n\n墙之所以必要，是因为田野开阔。\n", "\n第二句。\n"],
    "both distill ledger events",
  );

  // Ctrl+. closes the panel and stops the discussion's process.
  // Escape leaves the input for the panel; Alt+W gives the keyboard back to the editor.
  await input.press("Escape");
  await page.keyboard.press("Alt+w");
  await ui.writing(page);
  const liveBadge = page.locator(`${row("为什么")} .badge.materials.live`);
  await liveBadge.waitFor({ state: "attached" });
  await page.keyboard.press("Control+.");
  await page.locator(panel).waitFor({ state: "detached" });
  await ui.until(async () => (await app.ipc("material_list")).map((m) => m.live), [false], "the discussion stopped");
  await liveBadge.waitFor({ state: "detached" });
  await ui.keys(page, "Shift+Escape");

  // A bare domain with a path is a link; text with spaces a quote.
  let card = await collect(page, "example.org/walls", "链接");
  await card.locator("input.note").fill("围墙的历史");
  await page.keyboard.press("Enter");
  await ui.notice(page, "已收进材料：链接 → 「example.org/walls」");
  await card.waitFor({ state: "detached" });
  card = await collect(page, "  墙 是 一种 边界\n", "引文");
  await card.locator("input.source").fill("某人《某书》12 页");
  await ui.screenshot(page, "panel-collect");
  await page.keyboard.press("Enter");
  await card.waitFor({ state: "detached" });
  await ui.until(() => badges(page), ["3", ""], "badges after collecting");

  // The list of the section, newest first; the link's note is edited in its reader.
  await ui.command(page, "mat");
  await page.locator(`${panel} .mat-list .row`).nth(2).waitFor();
  assert.deepEqual((await page.locator(`${panel} .mat-list .row .chip`).allInnerTexts()).sort(), ["对话", "引文", "链接"].sort());
  await ui.screenshot(page, "panel-list");
  await page.locator(`${panel} .mat-list .row`, { hasText: "example.org/walls" }).click();
  const note = page.locator(`${panel} input.field.note`);
  assert.equal(await note.inputValue(), "围墙的历史");
  await page.locator(`${panel} .url`, { hasText: "example.org/walls" }).waitFor();
  await note.fill("围墙的历史，六个月后还有用");
  await note.press("Enter");
  const link = (await app.ipc("material_list")).find((m) => m.kind === "link");
  await ui.until(async () => (await app.ipc("material_get", { id: link.id })).note, "围墙的历史，六个月后还有用", "the edited note");
  await ui.screenshot(page, "panel-link");

  // Moving the open link to the other section through the node picker.
  await page.locator(`${panel} .panel-head .move`).click();
  await page.locator(".card.palette input").fill("怎么办");
  await page.locator(".card.palette .option.on").waitFor();
  await page.keyboard.press("Enter");
  await ui.notice(page, "链接已改挂到「怎么办」");
  assert.equal((await app.ipc("material_get", { id: link.id })).anchor, how);
  await ui.until(() => badges(page), ["2", "1"], "badges after the move");

  // Back to the list, then the quote is deleted through the chooser.
  await page.locator(`${panel} .panel-head .back`).click();
  await page.locator(`${panel} .mat-list .row`, { hasText: "墙 是 一种 边界" }).click();
  await page.locator(`${panel} .reader.quote`).waitFor();
  await ui.keys(page, "x");
  const chooser = page.locator(".card.chooser-confirm-material");
  await chooser.getByText("删除材料：为什么 · 引文 · 墙 是 一种 边界？").waitFor();
  await ui.keys(page, "x");
  await ui.notice(page, "材料已删除");
  assert.deepEqual((await app.ipc("material_list")).map((m) => m.kind).sort(), ["discussion", "link"]);
  await ui.until(() => badges(page), ["1", "1"], "badges after the delete");

  // A picture is drawn from the shell's asset address; a script address is never a live link.
  await app.ipc("material_collect", { input: { kind: "link", anchor: why, url: "javascript:alert(document.title)" } });
  await page.evaluate(async ([anchor, png]) => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const query = new URLSearchParams({ anchor, name: "dot.png" });
    const res = await fetch(`/ipc/shell_material_upload?${query}`, {
      method: "POST", headers: { Authorization: `Bearer ${sessionStorage.getItem("plumeo:token")}` }, body: bytes,
    });
    if (!res.ok) throw new Error(`upload: HTTP ${res.status}`);
  }, [why, DOT_PNG]);
  await page.keyboard.press("Control+.");
  await ui.command(page, "mat");
  await page.locator(`${panel} .mat-list .row`, { hasText: "dot.png" }).click();
  await page.locator(`${panel} .reader img.blob`).waitFor();
  await page.waitForFunction(() => document.querySelector(".side-panel img.blob")?.naturalWidth === 1);
  assert.match(await page.locator(`${panel} .reader .field.note`).getAttribute("placeholder"), /为什么收它/);
  await page.locator(`${panel} .panel-head .back`).click();
  await page.locator(`${panel} .mat-list .row`, { hasText: "javascript:" }).click();
  await page.locator(`${panel} .reader .url`).waitFor();
  assert.equal(await page.locator(`${panel} .reader .url`).getAttribute("href"), null);
  await ui.until(() => badges(page), ["3", "1"], "badges after the picture and the script address");
  assert.deepEqual(app.errors, []);
});

const WALLS = "# Walls\n\nWalls keep things in.\n\n## Why\n\nBecause the field is open.\n";

scenario("after a distill the switch is off: the next line goes to the assistant, not into the essay", { files: { "walls.md": WALLS }, path: [FAKE] }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "walls.md");
  await page.locator(row("Why")).click();
  await ui.command(page, "dc");
  const input = page.locator(`${panel} .talk-input textarea`);
  await input.waitFor();
  await page.locator(`${panel} .panel-head .chip.discussion.live`).waitFor();

  await page.locator(`${panel} .talk-input .distill`).click();
  await page.locator(`${panel} .talk-input .distill.on`).waitFor();
  await input.fill("The wall answers the open field.");
  await input.press("Enter");
  await ui.until(async () => (await ui.editorText(page)).includes("The wall answers the open field."), true, "the distilled line in the body");
  await page.locator(`${panel} .talk-input .distill.on`).waitFor({ state: "detached" });
  assert.equal(await input.inputValue(), "");

  await input.fill("Is that enough?");
  await input.press("Enter");
  await page.locator(`${panel} .reader.discussion`, { hasText: "You said: Is that enough?" }).waitFor();
  assert.ok(!(await ui.editorText(page)).includes("Is that enough?"));
  await ui.saveState(page, "saved");
  assert.match(app.read("walls.md"), /The wall answers the open field\./);
  assert.doesNotMatch(app.read("walls.md"), /Is that enough\?/);
  assert.deepEqual(app.errors, []);
});

const CLAIM = "# Claim\n\nWalls keep things in.\n\n## Why\n\nBecause the field is open.\n";

scenario("a note edited re-sorts the list; the selection stays on its item and m moves that one", { files: { "walls.md": CLAIM } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "walls.md");
  const claim = await page.locator(row("Claim")).getAttribute("data-node-id");
  const why = await page.locator(row("Why")).getAttribute("data-node-id");
  // Material times are whole seconds: a second apart, the list's order is sure.
  const pause = () => new Promise((r) => setTimeout(r, 1100));
  const older = await app.ipc("material_collect", { input: { kind: "quote", anchor: why, text: "The older quote" } });
  await pause();
  const newer = await app.ipc("material_collect", { input: { kind: "quote", anchor: why, text: "The newer quote" } });
  await page.locator(row("Why")).click();
  await ui.command(page, "mat");
  const titles = () => page.locator(`${panel} .mat-list .row .title`).allInnerTexts();
  await ui.until(titles, ["The newer quote", "The older quote"], "newest first");

  await ui.keys(page, "j", "Enter");
  const note = page.locator(`${panel} input.field.note`);
  await note.waitFor();
  await pause();
  await note.fill("Kept for its date");
  await note.press("Enter");
  await ui.until(async () => (await app.ipc("material_get", { id: older.id })).note, "Kept for its date", "the note on disk");
  await page.locator(`${panel} .panel-head .back`).click();
  await ui.until(titles, ["The older quote", "The newer quote"], "the edited one is newest now");
  await page.locator(`${panel} .mat-list .row.on .title`, { hasText: "The older quote" }).waitFor();

  await page.locator(panel).focus();
  await ui.keys(page, "m");
  await page.locator(".card.palette input").fill("Claim");
  await page.locator(".card.palette .option.on", { hasText: "Claim" }).waitFor();
  await page.keyboard.press("Enter");
  await ui.notice(page, "Quote moved to “Claim”");
  assert.equal((await app.ipc("material_get", { id: older.id })).anchor, claim);
  assert.equal((await app.ipc("material_get", { id: newer.id })).anchor, why);
  assert.deepEqual(app.errors, []);
});
