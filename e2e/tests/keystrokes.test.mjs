// Every keystroke lands where the writer put it: typing on straight after
// Ctrl+S, the first key after resuming a document, a rename made just before
// the tab closes, and the keyboard after the proofreading panel closes.
import assert from "node:assert/strict";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

// Headings without ids: the first save is the one that writes them.
const BARE = "# Claim\n\nOld text.\n\n# Objection\n\nBut walls fall.\n";

scenario("typing on right after Ctrl+S keeps the editor's keyboard and every word reaches the file", { files: { "essay.md": BARE } }, async (app) => {
  const { page } = app;
  await ui.writeIn(page, "essay.md");
  await ui.placeCursor(page, "\nOld text.".length);
  // Each round saves before the typed words were sent, then types on at once.
  for (const [before, after] of [[" One", " two three"], [" four", " five six"]]) {
    await page.keyboard.type(before);
    await ui.keys(page, "Control+s");
    await page.keyboard.type(after);
  }
  await ui.until(() => ui.editorText(page), "\nOld text. One two three four five six\n\n", "the editor's text");
  await ui.writing(page);
  await ui.until(() => /Old text\. One two three four five six\n/.test(app.read("essay.md")), true, "every word on disk");
  await ui.saveState(page, "saved");
  assert.match(app.read("essay.md"), /^# Claim <!-- vx:\S+ -->\n/);
  assert.deepEqual(app.errors, []);
});

// A second section long enough to scroll: line n reads "Line n.".
const LINES = Array.from({ length: 120 }, (_, i) => `Line ${i + 1}.`).join("\n");
const LONG = `# Claim\n\nOld text.\n\n# Objection\n\n${LINES}\n`;

/** The number of the first line in view, read from the editor's layout. */
function firstLineInView(page) {
  return page.locator(".writing .cm-content").evaluate((el) => {
    const view = el.cmTile.root.view;
    // The editor leaves a few pixels of the line before above a line it scrolls to.
    const above = view.scrollDOM.getBoundingClientRect().top - view.documentTop + 8;
    return view.state.doc.lineAt(view.lineBlockAtHeight(Math.max(0, above)).from).number;
  });
}

scenario("resuming a document puts the first key, and the view, where the writer left each section", { files: { "essay.md": LONG } }, async (app) => {
  const { page } = app;
  await ui.writeIn(page, "essay.md");
  await ui.placeCursor(page, "\nOld".length);
  // The second section, left scrolled down with its cursor inside line 90.
  await ui.keys(page, "Shift+Escape", "j", "Enter");
  await ui.writing(page);
  const inLine90 = `\n${LINES.slice(0, LINES.indexOf("Line 90.") + "Line".length)}`.length;
  await ui.placeCursor(page, inLine90);
  await page.locator(".writing .cm-content").evaluate((el, at) => {
    const view = el.cmTile.root.view;
    view.dispatch({ effects: view.constructor.scrollIntoView(at, { y: "start" }) });
  }, `\n${LINES.slice(0, LINES.indexOf("Line 80."))}`.length);
  await ui.until(() => firstLineInView(page), 81, "line 80 of the text at the top");
  await ui.command(page, "close");
  await ui.startPage(page);

  // Resume after a reload too: the page's memory is gone, the stored place is not.
  await page.reload();
  await ui.startPage(page);
  await page.locator("main.start .start-action").first().click();
  await ui.documentOpen(page, "essay.md");
  await ui.writing(page);
  await ui.until(() => firstLineInView(page), 81, "the view where it was left");
  await ui.screenshot(page, "resumed-mid-section");
  await page.keyboard.type("X");
  assert.match(await ui.editorText(page), /\nLine 89\.\nLineX 90\.\n/);
  await ui.keys(page, "Shift+Escape", "k", "Enter");
  await ui.writing(page);
  await page.keyboard.type("Y");
  assert.equal(await ui.editorText(page), "\nOldY text.\n\n");
  assert.deepEqual(app.errors, []);
});

scenario("a rename reaches the file within the body's delay, and one made just before the tab closes is not lost", { files: { "essay.md": BARE } }, async (app) => {
  const { page } = app;
  await ui.writeIn(page, "essay.md");
  const title = page.locator(".writing .title-field");

  // Typed and left in the field: saved like body text, without Enter or a switch.
  await title.click();
  await title.fill("Thesis");
  await ui.until(() => ui.headings(app.read("essay.md")), ["# Thesis", "# Objection"], "the typed title on disk");
  await ui.saveState(page, "saved");

  // Typed, then the tab closes at once.
  await title.fill("Main thesis");
  await page.close();
  await ui.until(() => ui.headings(app.read("essay.md")), ["# Main thesis", "# Objection"], "the last title on disk");
});

const TYPOS = "# English\n\nWe saw teh cat. I recieve mail.\n";

scenario("after accept all, two undos and a second pass, Escape gives the keyboard back to the editor", { files: { "essay.md": TYPOS } }, async (app) => {
  const { page } = app;
  await ui.writeIn(page, "essay.md");
  const panel = page.locator(".proof-panel");
  await ui.command(page, "pf");
  await page.locator(".proof-panel .proof-count", { hasText: "2 found" }).waitFor();
  await ui.keys(page, "a");
  // Accept-all asks once; Enter changes what it lists.
  await page.locator(".card.chooser-confirm .detail", { hasText: "teh → the" }).waitFor();
  await ui.keys(page, "Enter");
  await page.locator(".proof-panel .proof-empty").waitFor();
  await ui.until(async () => (await ui.editorText(page)).includes("the cat"), true, "the corrections in the editor");
  await ui.keys(page, "Escape");
  await panel.waitFor({ state: "detached" });
  await ui.writing(page);
  await ui.keys(page, "Control+z", "Control+z");
  await ui.until(() => ui.editorText(page), "\nWe saw teh cat. I recieve mail.\n", "both corrections undone");

  await ui.command(page, "pf");
  await page.locator(".proof-panel .proof-count", { hasText: "2 found" }).waitFor();
  await ui.keys(page, "Escape");
  await panel.waitFor({ state: "detached" });
  await ui.writing(page);
  await ui.keys(page, "Control+End");
  await page.keyboard.type(" Z");
  await ui.until(() => ui.editorText(page), "\nWe saw teh cat. I recieve mail.\n Z", "the key typed after Escape");
  await ui.keys(page, "Control+z");
  await ui.until(() => ui.editorText(page), "\nWe saw teh cat. I recieve mail.\n", "undo after Escape");
  assert.deepEqual(app.errors, []);
});

scenario("overlays and panels give the keyboard back to the field the writer was typing in", { files: { "essay.md": BARE } }, async (app) => {
  const { page } = app;
  await ui.writeIn(page, "essay.md");
  const title = page.locator(".writing .title-field");
  const titleFocused = () => title.evaluate((el) => el === document.activeElement);
  // Each path opens something over the text, closes it, and the next key is typed.
  const paths = [
    { what: "the palette over the title field", from: "title", open: ["Control+k"], close: ["Escape"] },
    { what: "the palette over the editor", from: "editor", open: ["Control+k"], close: ["Escape"] },
    { what: "the materials panel, closed from the panel", from: "editor", open: "mat", close: ["Escape", "Control+."] },
    { what: "the compiled preview", from: "editor", open: "cp", close: ["Control+Shift+p"] },
  ];
  for (const { what, from, open, close } of paths) {
    if (from === "title") await title.focus();
    else await ui.placeCursor(page, 0);
    if (typeof open === "string") await ui.command(page, open);
    else await ui.keys(page, ...open);
    await page.waitForTimeout(100);
    await ui.keys(page, ...close);
    await page.locator(".scrim, .side-panel, .proof-panel").first().waitFor({ state: "detached" });
    if (from === "title") {
      await ui.until(titleFocused, true, `the title field's keyboard after ${what}`);
    } else {
      await ui.writing(page);
      await page.keyboard.type("K");
      await ui.until(async () => (await ui.editorText(page)).startsWith("K"), true, `the key after ${what}`);
      await ui.keys(page, "Backspace");
    }
  }
  assert.deepEqual(app.errors, []);
});
