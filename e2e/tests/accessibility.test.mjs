// Every screen a writer reaches, in both languages, audited with axe-core
// (WCAG 2.1 A and AA): no serious or critical violation anywhere.
import assert from "node:assert/strict";
import { scenario } from "../lib/harness.mjs";
import { violations } from "../lib/axe.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = [
  "# On walls",
  "",
  "Walls keep things in, and people out. We saw teh cat.",
  "",
  "## Why build them",
  "",
  "Because the field is open. 他做为代表发言。",
  "",
  "## What they cost",
  "",
  "The granary is safe; the neighbour is a stranger.",
  "",
].join("\n");

// Each screen: how to reach it from the outline (with the first section focused), what shows it is up, how to leave it.
const SCREENS = [
  { name: "columns", open: [":co"], shown: ".columns", close: [":co"] },
  { name: "writing", open: ["Enter"], shown: ".writing:not(.hidden) .cm-editor.cm-focused", close: [] },
  { name: "palette", open: ["Control+k"], shown: ".card.palette", close: ["Escape"] },
  { name: "proofreading", open: [":pfd"], shown: ".proof-panel .proof-row", close: ["Escape"] },
  { name: "compiled preview", open: [":cp"], shown: ".compiled", close: [":cp"] },
  { name: "graph", open: [":gr"], shown: ".graph-pane .graph-svg", close: [":gr"] },
  { name: "materials panel", open: [":mat"], shown: ".side-panel", close: ["Escape", "Control+."] },
  { name: "find", open: [":f"], shown: ".card.find", close: ["Escape"] },
  { name: "help", open: [":h"], shown: ".card.cheatsheet", close: ["Escape"] },
];

// A step is a key press, or a palette word after a colon.
async function run(page, steps) {
  for (const step of steps) {
    if (step.startsWith(":")) await ui.command(page, step.slice(1));
    else await ui.keys(page, step);
  }
}

scenario("no serious or critical accessibility violation on any screen, in Chinese and in English", { lang: "zh-CN", files: { "on-walls.md": ESSAY } }, async (app) => {
  const { page } = app;
  const found = [];
  const check = async (screen) => {
    for (const line of await violations(page)) found.push(`${screen}: ${line}`);
  };
  for (const lang of ["zh", "en"]) {
    await ui.startPage(page);
    await check(`${lang} start page`);
    await ui.keys(page, "o");
    const chooser = page.locator(".scrim .card .option", { hasText: "on-walls.md" });
    await chooser.waitFor();
    await check(`${lang} open chooser`);
    await chooser.click();
    await ui.documentOpen(page, "on-walls.md");
    await ui.saveState(page, "saved");
    // The save mark is a glyph; a polite live region says it in words, in the page's language.
    await page.locator("header.topbar [role=status][aria-live=polite]", { hasText: lang === "zh" ? "已保存到磁盘" : "Saved to disk" }).waitFor();
    assert.equal(await page.locator("html").getAttribute("lang"), lang === "zh" ? "zh-CN" : "en");
    // The document comes back where it was left: in the outline, not writing.
    if (await page.locator(".writing:not(.hidden)").count()) await ui.keys(page, "Escape");
    await page.locator(".outline .row.on").waitFor();
    await check(`${lang} outline`);
    for (const { name, open, shown, close } of SCREENS) {
      await run(page, open);
      await page.locator(shown).first().waitFor();
      await check(`${lang} ${name}`);
      await run(page, close);
      if (close.length > 0) await page.locator(shown).first().waitFor({ state: "detached" });
    }
    await ui.screenshot(page, `accessibility-${lang}`);
    await ui.command(page, "cd");
    if (lang === "zh") {
      await ui.startPage(page);
      await ui.command(page, "ln");
      await page.locator("main.start").getByText("New document").waitFor();
    }
  }
  assert.deepEqual(found, []);
  assert.deepEqual(app.errors, []);
});

scenario("the argument graph from the keyboard: Tab reaches it, arrows move between boxes and say where, Enter writes there", { files: { "on-walls.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "on-walls.md");
  await ui.command(page, "gr");
  const drawing = page.locator(".graph-pane .graph-scroll[role=application]");
  await drawing.locator(".gbox").first().waitFor();
  const inDrawing = () => drawing.evaluate((el) => el === document.activeElement);
  for (let i = 0; i < 30 && !(await inDrawing()); i++) await ui.keys(page, "Tab");
  assert.ok(await inDrawing(), "Tab never reached the graph");
  await ui.focusedRow(page).filter({ hasText: "On walls" }).waitFor();

  // The document's box, then its first and second sections side by side below it.
  const focusedBox = () => page.locator(".graph-svg .gbox.focused title").textContent();
  const said = page.locator(".graph-pane [aria-live=polite]");
  await ui.until(focusedBox, "On walls", "the focused box at first");
  await ui.keys(page, "ArrowDown");
  await ui.until(focusedBox, "Why build them", "the box below");
  await said.filter({ hasText: "Why build them, in the argument graph" }).waitFor();
  await ui.keys(page, "ArrowRight");
  await ui.until(focusedBox, "What they cost", "the box to the right");
  await said.filter({ hasText: "What they cost, in the argument graph" }).waitFor();
  await ui.focusedRow(page).filter({ hasText: "What they cost" }).waitFor();
  assert.ok(await inDrawing(), "the graph kept the keyboard");
  await ui.screenshot(page, "accessibility-graph-keyboard");

  await ui.keys(page, "Enter");
  await ui.writing(page);
  await ui.until(() => ui.editorText(page), "\nThe granary is safe; the neighbour is a stranger.\n", "the section opened for writing");
  assert.deepEqual(app.errors, []);
});
