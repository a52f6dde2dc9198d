// What a writer does and sees, in page terms. Waits are on visible state.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { OUT, WAIT_MS } from "./harness.mjs";

/** The start page is up, with its actions enabled (a back end answered). */
export async function startPage(page) {
  await page.locator("main.start .start-action").first().waitFor();
  return page.locator("main.start");
}

/** The document screen shows this file in the top bar. */
export async function documentOpen(page, fileName) {
  await page.locator("header.topbar .file", { hasText: fileName }).waitFor();
}

/** The save mark in the top bar reads this state ("saved", "dirty", "saving", "failed"). */
export async function saveState(page, state) {
  await page.locator(`header.topbar .save.${state}`).waitFor();
}

/** The open overlay card, found by its accessible title. */
export function dialog(page, title) {
  return page.getByRole("dialog", { name: title });
}

/** Runs a palette command by its command word (abbreviation), as a writer types it. */
export async function command(page, word) {
  await page.keyboard.press("Control+k");
  const input = page.locator(".card.palette input");
  await input.waitFor();
  await input.fill(word);
  await page.locator(".card.palette .option.on").waitFor();
  await page.keyboard.press("Enter");
  await page.locator(".card.palette").waitFor({ state: "detached" });
}

/** Types keys one by one (structure-mode letters, chords). */
export async function keys(page, ...presses) {
  for (const p of presses) await page.keyboard.press(p);
}

/** Answers a title prompt: waits for its input, replaces the text and confirms. */
export async function answerPrompt(page, text) {
  const input = page.locator(".scrim .card input");
  await input.waitFor();
  await input.fill(text);
  await page.keyboard.press("Enter");
  await input.waitFor({ state: "detached" });
}

/** The outline's row titles in order, as drawn. */
export async function rowTitles(page) {
  return page.locator(".outline .row .title > span:first-child").allInnerTexts();
}

/**
 * The outline as drawn: one line per row, indented two spaces per level
 * below the root, read from each row's indentation.
 */
export async function outline(page) {
  return page.locator(".outline .row").evaluateAll((rows) =>
    rows.map((row) => {
      const em = parseFloat(row.style.paddingLeft);
      const depth = Math.round((em - 0.8) / 1.4);
      const title = row.querySelector(".title > span")?.textContent ?? "";
      return `${"  ".repeat(depth)}${title}`;
    }),
  );
}

/** The title of the focused outline row. */
export function focusedRow(page) {
  return page.locator(".outline .row.on .title > span:first-child");
}

/** A notice with this text is shown. */
export async function notice(page, text) {
  await page.locator(".notice-area .notice", { hasText: text }).waitFor();
}

/** The headings of a Markdown file as "## Title" lines, without their id comments. */
export function headings(markdown) {
  return markdown
    .split("\n")
    .filter((line) => /^#{1,6} /.test(line))
    .map((line) => line.replace(/\s*<!--.*?-->\s*$/, ""));
}

/** Saves a screenshot under e2e/out/ (ignored by git) for a person to look at. */
export async function screenshot(page, name) {
  mkdirSync(OUT, { recursive: true });
  await page.screenshot({ path: join(OUT, `${name}.png`) });
}

/**
 * Polls a reading of the page until it deep-equals the expected value, and
 * fails with the last reading. For state that has no single element to wait on.
 */
export async function until(read, expected, what) {
  const want = JSON.stringify(expected);
  const deadline = Date.now() + WAIT_MS;
  let last;
  for (;;) {
    last = await read();
    if (JSON.stringify(last) === want) return;
    if (Date.now() > deadline) throw new Error(`${what}: expected ${want}, still ${JSON.stringify(last)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** Waits until the outline reads these lines (see outline()). */
export function outlineIs(page, lines) {
  return until(() => outline(page), lines, "the outline");
}

/** From the start page, opens a file of the home folder through the chooser. */
export async function openFromStart(page, fileName) {
  await startPage(page);
  await keys(page, "o");
  await dialog(page, "Open document").locator(".option", { hasText: fileName }).click();
  await documentOpen(page, fileName);
}

/** The writing pane is shown and its editor has the keyboard. */
export async function writing(page) {
  await page.locator(".writing:not(.hidden) .cm-editor.cm-focused").waitFor();
}

/** From the start page, opens a file and its first section for writing. */
export async function writeIn(page, fileName) {
  await openFromStart(page, fileName);
  await keys(page, "Enter");
  await writing(page);
}

/** The open node's text as the editor holds it. */
export function editorText(page) {
  return page.locator(".writing .cm-content").evaluate((el) => el.cmTile.root.view.state.doc.toString());
}

/** Puts the cursor at a text offset of the open node. */
export function placeCursor(page, pos) {
  return page.locator(".writing .cm-content").evaluate((el, at) => {
    const view = el.cmTile.root.view;
    view.dispatch({ selection: { anchor: at } });
    view.focus();
  }, pos);
}

/** Pastes text the way the system clipboard would deliver it. */
export function pasteText(page, text) {
  return page.locator(".writing .cm-content").evaluate((el, t) => {
    const data = new DataTransfer();
    data.setData("text/plain", t);
    el.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

/** The journal's events of a document (its sidecar folder's journal.jsonl). */
export function journal(app, docRel) {
  const stem = docRel.replace(/\.md$/, "");
  try {
    return app.read(`${stem}.vx/journal.jsonl`).split("\n").filter(Boolean).map((l) => JSON.parse(l));
  } catch {
    return [];
  }
}
