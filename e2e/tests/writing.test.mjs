// Writing prose in a section: typing reaches the file, a heading line splits
// the section, extract and undo work in the editor, pasted text is asked for
// its source, and vim and an input method behave as a writer expects.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = "# Claim\n\nOld text.\n\n# Objection\n\nBut walls fall.\n";

scenario("typing reaches the file; a heading line and Enter split the section; extract; text undo", { files: { "essay.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.writeIn(page, "essay.md");
  assert.equal(await ui.editorText(page), "\nOld text.\n\n");

  await ui.placeCursor(page, "\nOld text.".length);
  await page.keyboard.type(" New words.");
  await ui.until(() => /Old text\. New words\./.test(app.read("essay.md")), true, "the typed words on disk");
  await ui.saveState(page, "saved");

  // A heading typed at the end of the body becomes a child section on Enter.
  await ui.keys(page, "Control+End");
  await page.keyboard.type("\n## Detail");
  await ui.keys(page, "Enter");
  await page.locator(".writing .title-field").and(page.locator("[value='Detail']")).waitFor();
  assert.equal(await ui.editorText(page), "");
  await page.keyboard.type("First part.\n\nSecond part.");
  await ui.until(() => ui.headings(app.read("essay.md")), ["# Claim", "## Detail", "# Objection"], "the headings on disk");

  // Extract the paragraph under the cursor into a child section.
  await ui.command(page, "ex");
  await ui.answerPrompt(page, "Second");
  await ui.notice(page, "Second");
  await ui.writing(page);
  assert.equal(await page.locator(".writing .title-field").inputValue(), "Second");
  assert.equal(await ui.editorText(page), "\nSecond part.\n");
  await ui.until(() => ui.headings(app.read("essay.md")), ["# Claim", "## Detail", "### Second", "# Objection"], "after extract");
  assert.match(app.read("essay.md"), /## Detail <!-- vx:\S+ -->\nFirst part\.\n\n### Second <!-- vx:\S+ -->\n\nSecond part\.\n/);

  // Text undo belongs to the section's own history.
  await ui.keys(page, "Control+End");
  await page.keyboard.type(" Oops");
  assert.equal(await ui.editorText(page), "\nSecond part.\n Oops");
  await ui.keys(page, "Control+z");
  await ui.until(() => ui.editorText(page), "\nSecond part.\n", "the text after undo");

  // A list continues on Enter; Enter on the bare marker ends it; Tab indents an item by its marker.
  await page.keyboard.type("\n- one");
  await ui.keys(page, "Enter");
  assert.equal(await ui.editorText(page), "\nSecond part.\n\n- one\n- ");
  await ui.keys(page, "Tab");
  assert.equal(await ui.editorText(page), "\nSecond part.\n\n- one\n  - ");
  await ui.keys(page, "Enter");
  assert.equal(await ui.editorText(page), "\nSecond part.\n\n- one\n");

  // Leaving write mode goes back to the outline with the new sections in it.
  await ui.keys(page, "Shift+Escape");
  await ui.outlineIs(page, ["essay", "  Claim", "    Detail", "      Second", "  Objection"]);
  await ui.until(() => ["input", "undo"].every((ev) => ui.journal(app, "essay.md").some((e) => e.ev === ev)), true, "typing and undo in the journal");
  assert.deepEqual(app.errors, []);
});

scenario("a paste asks where the text came from and is journalled with that source; text moved inside the editor is not asked", { files: { "essay.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.writeIn(page, "essay.md");
  await ui.placeCursor(page, 0);
  await ui.pasteText(page, "Quoted words. ");
  const chooser = ui.dialog(page, "Where does this text come from?");
  await chooser.waitFor();
  await ui.screenshot(page, "paste-chooser");
  await ui.keys(page, "r");
  await chooser.waitFor({ state: "detached" });
  await ui.until(() => ui.editorText(page), "Quoted words. \nOld text.\n\n", "the text after the paste");

  // Escape cancels: nothing lands.
  await ui.pasteText(page, "Never mind.");
  await chooser.waitFor();
  await ui.keys(page, "Escape");
  await chooser.waitFor({ state: "detached" });
  assert.equal(await ui.editorText(page), "Quoted words. \nOld text.\n\n");

  // Text dropped on the editor is asked about the same way.
  await page.locator(".writing .cm-content").evaluate((el) => {
    const data = new DataTransfer();
    data.setData("text/plain", "Dropped.");
    const line = el.querySelector(".cm-line:nth-child(2)").getBoundingClientRect();
    el.dispatchEvent(new DragEvent("drop", { dataTransfer: data, clientX: line.left + 1, clientY: line.top + line.height / 2, bubbles: true, cancelable: true }));
  });
  await chooser.waitFor();
  await ui.keys(page, "h");
  await chooser.waitFor({ state: "detached" });
  await ui.until(() => ui.editorText(page), "Quoted words. \nDropped.Old text.\n\n", "the text after the drop");

  // Copy inside the editor, paste back: the writer's own text moved.
  await page.locator(".writing .cm-content").evaluate((el) => {
    const view = el.cmTile.root.view;
    view.dispatch({ selection: { anchor: 0, head: 6 } });
    view.focus();
  });
  await ui.keys(page, "Control+c", "Control+End");
  await ui.pasteText(page, "Quoted");
  await ui.until(() => ui.editorText(page), "Quoted words. \nDropped.Old text.\n\nQuoted", "the moved text");
  assert.equal(await chooser.count(), 0);

  await ui.until(() => ui.journal(app, "essay.md").filter((e) => e.ev === "paste").map((e) => e.src),
    ["pasted-reference", "pasted-human", "moved-self"], "the paste events in the journal");
  const paste = ui.journal(app, "essay.md").find((e) => e.ev === "paste");
  assert.deepEqual(paste.changes, [{ from: 0, to: 0, insert: "Quoted words. " }]);
  assert.equal(typeof paste.ts, "number");
  assert.match(paste.node, /^[0-9A-Z]{26}$/);
  assert.deepEqual(app.errors, []);
});

scenario("vim: normal and insert mode, Escape stays in write mode, / opens the palette, Shift+Escape leaves", { files: { "essay.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.writeIn(page, "essay.md");
  await ui.command(page, "vim");
  await ui.writing(page);
  const chip = page.locator("header.topbar .chip", { hasText: /NORMAL|INSERT/ });
  await until(chip, "NORMAL");
  await ui.placeCursor(page, 1);
  await ui.keys(page, "A");
  await until(chip, "INSERT");
  await page.keyboard.type(" More");
  await ui.keys(page, "Escape");
  await until(chip, "NORMAL");
  await ui.keys(page, "x");
  assert.equal(await ui.editorText(page), "\nOld text. Mor\n\n");
  // The command and search prompts are labelled and free of spelling help.
  for (const [key, label] of [[":", "Command"], ["s", "Search"]]) {
    await ui.keys(page, key);
    const prompt = page.getByRole("textbox", { name: label });
    await prompt.waitFor();
    assert.equal(await prompt.getAttribute("autocorrect"), "off");
    assert.equal(await prompt.getAttribute("spellcheck"), "false");
    await ui.keys(page, "Escape");
    await prompt.waitFor({ state: "detached" });
  }
  await ui.keys(page, "/");
  await page.locator(".card.palette").waitFor();
  assert.equal(await ui.editorText(page), "\nOld text. Mor\n\n");
  await ui.keys(page, "Escape");
  await page.locator(".card.palette").waitFor({ state: "detached" });
  await ui.writing(page);
  await ui.keys(page, "Shift+Escape");
  await page.locator(".writing.hidden").waitFor({ state: "attached" });
  await ui.until(() => /Old text\. Mor\n/.test(app.read("essay.md")), true, "the vim edit on disk");
  // Everything done through vim counts as typing, deletions included.
  await ui.until(() => {
    const events = ui.journal(app, "essay.md").filter((e) => e.changes !== undefined);
    return events.length > 0 && events.every((e) => e.ev === "input" && e.src === "typed-self");
  }, true, "vim's changes in the journal");
  assert.deepEqual(app.errors, []);
});

async function until(locator, text) {
  await ui.until(() => locator.innerText(), text, "the vim chip");
}

scenario("a Chinese input method composition inserts the committed text once and runs no command", { files: { "essay.md": ESSAY }, lang: "zh-CN" }, async (app) => {
  const { page } = app;
  await ui.startPage(page);
  await ui.keys(page, "o");
  await page.locator(".card .option", { hasText: "essay.md" }).click();
  await ui.documentOpen(page, "essay.md");
  await ui.keys(page, "Enter");
  await ui.writing(page);
  await ui.placeCursor(page, 0);
  const cdp = await page.context().newCDPSession(page);
  // "o", "n" and "d" are structure-mode keys: while composing they must do nothing.
  await cdp.send("Input.imeSetComposition", { text: "o", selectionStart: 1, selectionEnd: 1 });
  await cdp.send("Input.imeSetComposition", { text: "ond", selectionStart: 3, selectionEnd: 3 });
  await cdp.send("Input.insertText", { text: "论点" });
  await ui.until(() => ui.editorText(page), "论点\nOld text.\n\n", "the committed text");
  assert.equal(await page.locator(".scrim").count(), 0);
  await ui.until(() => /论点\nOld text\./.test(app.read("essay.md")), true, "the committed text on disk");
  assert.deepEqual(app.errors, []);
});

const RICH = [
  "# Walls", "", "Intro before the parts.", "",
  "## Shapes of a wall", "",
  "A wall **holds**, *hides* and ~~heals~~. See `code` and TK(a source).", "",
  "- stone", "- brick", "  - mud", "", "1. first", "2. second", "",
  "> A wall is a promise.", "> —— Someone", "", "---", "",
  "| Kind | Height |", "|:-----|-------:|", "| stone | 3 m |", "| brick | 2 m |", "",
  "```mermaid", "graph LR", "  A[墙] --> B[门]", "```", "",
  "![plan](plan.png)", "", "A note.[^1]", "", "[^1]: The footnote.", "",
].join("\n");

scenario("write mode renders headings, lists, a quote, a table, a diagram and an image", { files: { "walls.md": RICH } }, async (app) => {
  const { page } = app;
  // A real picture beside the document, drawn by ImageMagick.
  execFileSync("convert", ["-size", "360x120", "gradient:#efe6d6-#c9a27a", app.path("plan.png")]);
  await ui.openFromStart(page, "walls.md");
  await ui.keys(page, "j", "Enter");
  await ui.writing(page);
  await ui.placeCursor(page, 0);
  await page.locator(".writing .cm-md-table table").waitFor();
  await ui.screenshot(page, "write-rich-top");
  // Focus view dims all but the paragraph; source view shows the marks.
  await ui.keys(page, "Control+Shift+f");
  await page.locator("header.topbar .chip", { hasText: "Focus" }).waitFor();
  await page.locator(".writing .cm-content .cm-focus-dim").first().waitFor();
  await ui.command(page, "raw");
  await page.locator("header.topbar .chip", { hasText: "Source" }).waitFor();
  await page.locator(".writing .cm-line", { hasText: "A wall **holds**" }).waitFor();
  await ui.screenshot(page, "write-focus-raw");
  await ui.command(page, "raw");
  await ui.keys(page, "Control+Shift+f", "Control+Shift+f");
  await page.locator("header.topbar .chip", { hasText: /Focus|Source/ }).waitFor({ state: "detached" });
  // The picture loads lazily: bring it into view, then wait for its pixels.
  await page.locator(".writing .cm-scroller").evaluate((el) => el.scrollTo(0, el.scrollHeight));
  await page.locator(".writing .cm-md-image").scrollIntoViewIfNeeded();
  await page.waitForFunction(() => {
    const img = document.querySelector(".writing .cm-md-image img");
    return img instanceof HTMLImageElement && img.complete && img.naturalWidth === 360;
  });
  await page.locator(".writing .cm-diagram-mermaid svg").waitFor();
  await ui.screenshot(page, "write-rich-bottom");
  assert.deepEqual(app.errors, []);
});

scenario("links between sections: the target picker inserts a support link, Ctrl+click follows it; the title field renames", { files: { "essay.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.writeIn(page, "essay.md");
  await ui.placeCursor(page, "\nOld text.".length);
  await page.keyboard.type(" See ");
  await ui.keys(page, "Control+k");
  await page.locator(".card.palette input").fill("ls");
  await page.locator(".card.palette .option.on").waitFor();
  await ui.keys(page, "Enter");
  // The palette now lists sections to link to.
  await page.locator(".card.palette[aria-label='Choose a target node…']").waitFor();
  await page.locator(".card.palette input").fill("Objection");
  await page.locator(".card.palette .option.on", { hasText: "Objection" }).waitFor();
  await ui.keys(page, "Enter");
  await page.locator(".card.palette").waitFor({ state: "detached" });
  const text = await ui.editorText(page);
  const link = /\[Objection\]\(vx:\/\/([0-9A-Z]{26})\?rel=sup\)/.exec(text);
  assert.ok(link, `a support link in: ${text}`);
  await ui.until(() => app.read("essay.md").includes(link[0]), true, "the link on disk");

  // Move the cursor off the line so the link shows as a link, then follow it.
  await ui.placeCursor(page, 0);
  await page.locator(".writing .cm-content .cm-vx-link-sup", { hasText: "Objection" }).click({ modifiers: ["Control"] });
  await ui.until(() => page.locator(".writing .title-field").inputValue(), "Objection", "the followed link's section");
  assert.equal(await ui.editorText(page), "\nBut walls fall.\n");

  // The title field: typing and Enter rename the section in the file.
  await page.locator(".writing .title-field").fill("Rebuttal");
  await ui.keys(page, "Enter");
  await ui.writing(page);
  await ui.until(() => ui.headings(app.read("essay.md")), ["# Claim", "# Rebuttal"], "the renamed heading on disk");
  // The link's text follows the new title.
  await ui.until(() => app.read("essay.md").includes(`[Rebuttal](vx://${link[1]}?rel=sup)`), true, "the refreshed link text");
  assert.deepEqual(app.errors, []);
});
