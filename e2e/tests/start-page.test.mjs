// The start page in both languages, and the language toggle that survives a reload.
import assert from "node:assert/strict";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";


scenario("a Chinese browser sees the start page in Chinese, and the toggle switches it to English for good", { lang: "zh-CN" }, async (app) => {
  const { page } = app;
  const start = await ui.startPage(page);
  await start.getByText("新建文档").waitFor();
  await start.getByText("打开文档").waitFor();
  await start.getByText("一节一节，把论证写清楚").waitFor();
  assert.equal(await page.title(), "羽笔");
  await ui.screenshot(page, "start-zh");

  await ui.command(page, "ln");
  await start.getByText("New document").waitFor();
  await start.getByText("Write the argument, one section at a time.").waitFor();
  assert.equal(await page.title(), "Plumeo");
  await ui.screenshot(page, "start-en");

  // The choice is kept by the page, not taken from the browser again.
  await page.reload();
  await start.getByText("Open document").waitFor();
  assert.equal(await start.getByText("打开文档").count(), 0);
  assert.deepEqual(app.errors, []);
});

scenario("an English browser sees the start page in English, and the toggle switches it to Chinese", { lang: "en-US" }, async (app) => {
  const { page } = app;
  const start = await ui.startPage(page);
  await start.getByText("Open document").waitFor();
  await ui.command(page, "ln");
  await start.getByText("打开文档").waitFor();
  await start.getByText("N 新建 · O 打开 · 数字打开最近 · ↑↓ 选择 · ⏎ 确认").waitFor();
  assert.deepEqual(app.errors, []);
});
