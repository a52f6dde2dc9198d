// What a new writer bumped into in the preview and the editor, mended: the
// read-only preview and the columns' last column draw a section as the editor
// does; a section that links to a renamed one shows the new link text; a
// section left inside an open code block or comment is closed before it is
// sent, with a notice, and undo takes the close back; diagrams still draw
// through the sanitizer. Screenshots of the preview, the columns, the cheat
// sheet and an outline of mixed rows, in both languages, land in out/.
// One Plumeo for the file; each case starts again from the start page.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startApp } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const OBJ = "01HZX3K9M2N4P5Q6R7S8T9V0WY";
const RICH = [
  "# Walls", "",
  "Intro before the parts.", "",
  "## Shapes", "",
  "A wall **holds**, *hides* and ~~heals~~; see `code`.", "",
  "- stone", "- brick", "", "1. first", "2. second", "",
  "> A wall is a promise.", "> —— Someone", "",
  "| Kind | Height |", "|:-----|-------:|", "| stone | 3 m |", "| brick | 2 m |", "",
  "```js", "const wall = 1;", "```", "",
  "```mermaid", "graph LR", "  A[墙] --> B[门]", "```", "",
  "```d2", "wall -> door", "```", "",
  "See [Objection](vx://" + OBJ + ") below.[^1]", "", "[^1]: 一条脚注。", "",
  "## Empty", "",
  `## Objection <!-- vx:${OBJ} -->`, "",
  "But walls fall.", "",
].join("\n");
const LINKS = `# Claim\n\nSee [Objection](vx://${OBJ}) for the other side.\n\n# Objection <!-- vx:${OBJ} -->\n\nBut walls fall.\n\n# Coda\n\nEnd.\n`;
const FENCES = "# Code\n\nIntro.\n\n# Next\n\nAfter.\n";
const BIG = `# Long\n\n${Array.from({ length: 20000 }, (_, i) => `Line ${i} of a long section, **bold** now and then.`).join("\n\n")}\n\n# After\n\nEnd.\n`;

let app;
let page;

before(async () => {
  app = await startApp({ files: { "walls.md": RICH, "links.md": LINKS, "fences.md": FENCES, "big.md": BIG } });
  page = app.page;
});

after(async () => {
  await app?.stop();
});

/** The start page again, with the page's state fresh (stored settings stay). */
async function open(file) {
  await page.reload();
  await ui.openFromStart(page, file);
  // A resumed document may come back in write mode: these cases start from the outline.
  if (await page.locator(".writing:not(.hidden)").count()) await ui.keys(page, "Shift+Escape");
  await page.locator(".outline").waitFor();
}

async function focusTitle(title) {
  await page.locator(".outline .row .title > span:first-child", { hasText: new RegExp(`^${title}$`) }).click();
  await ui.until(() => ui.focusedRow(page).innerText(), title, "the focused row");
}

/** Switches the interface language ("en" or "zh"); the page's title tells which is on. */
async function language(lang) {
  const title = lang === "zh" ? "羽笔" : "Plumeo";
  if ((await page.title()) !== title) await ui.command(page, "ln");
  await ui.until(() => page.title(), title, "the interface language");
}

test("the preview draws a section as the editor does: tables, lists, quotes, emphasis, fences, a diagram", async () => {
  await open("walls.md");
  await focusTitle("Shapes");
  const pane = page.locator(".pane .readonly-body");
  await pane.locator(".cm-md-table table").waitFor();
  await pane.locator(".cm-diagram-mermaid svg").waitFor();
  // Every construct is drawn, the first line too: no cursor line shows raw.
  assert.equal(await pane.locator(".cm-md-strong", { hasText: "holds" }).count(), 1);
  assert.equal(await pane.locator(".cm-content").innerText().then((t) => t.includes("**")), false);
  assert.ok((await pane.locator(".cm-md-bullet").count()) >= 2, "list bullets");
  assert.ok((await pane.locator(".cm-md-quote").count()) >= 1, "a quote");
  assert.ok((await pane.locator(".cm-md-code, .cm-md-codeblock, .cm-md-fence").count()) >= 1, "code");
  // The diagram's labels are SVG text that survived the sanitizer, with no HTML island.
  const svg = pane.locator(".cm-diagram-mermaid svg");
  assert.match(await svg.evaluate((el) => el.textContent), /墙[\s\S]*门/);
  assert.equal(await svg.locator("foreignObject").count(), 0);
  // So do d2's, drawn by its own renderer.
  const d2 = pane.locator(".cm-diagram-d2 > svg");
  await d2.waitFor();
  assert.match(await d2.evaluate((el) => el.textContent), /wall[\s\S]*door/);
  await ui.screenshot(page, "walkthrough-preview-en");
  await language("zh");
  await pane.locator(".cm-md-table table").waitFor();
  await ui.screenshot(page, "walkthrough-preview-zh");
  await language("en");

  // A click on a link in the preview goes to that section; a click in the text writes there.
  await pane.locator(".cm-vx-link", { hasText: "Objection" }).click();
  await ui.until(() => ui.focusedRow(page).innerText(), "Objection", "the followed link");
  await focusTitle("Shapes");
  await pane.locator(".cm-line", { hasText: "brick" }).click({ position: { x: 4, y: 6 } });
  await ui.writing(page);
  const text = await ui.editorText(page);
  const head = await page.locator(".writing .cm-content").evaluate((el) => el.cmTile.root.view.state.selection.main.head);
  const line = text.slice(text.lastIndexOf("\n", head - 1) + 1, text.indexOf("\n", head));
  assert.equal(line, "- brick", `the cursor's line: ${line}`);
  assert.deepEqual(app.errors, []);
});

test("a long section's preview draws only what is in view", async () => {
  await open("big.md");
  await focusTitle("Long");
  const pane = page.locator(".pane .readonly-body");
  await pane.locator(".cm-line", { hasText: "Line 0 of" }).waitFor();
  const lines = await pane.locator(".cm-line").count();
  assert.ok(lines < 400, `lines drawn: ${lines}`);
  assert.deepEqual(app.errors, []);
});

test("the columns view's last column draws the body, and outline rows without text keep an even rhythm", async () => {
  await open("walls.md");
  await focusTitle("Shapes");
  await ui.screenshot(page, "walkthrough-outline-en");
  await ui.command(page, "co");
  const last = page.locator(".columns section").nth(2);
  await last.locator(".readonly-body .cm-md-table table").waitFor();
  await last.locator(".cm-diagram-mermaid svg").waitFor();
  await ui.screenshot(page, "walkthrough-columns-en");
  await language("zh");
  await last.locator(".readonly-body .cm-md-table table").waitFor();
  await ui.screenshot(page, "walkthrough-columns-zh");
  await ui.command(page, "co");
  await page.locator(".outline").waitFor();
  // A row without a preview line centres its title in the row.
  const [withText, without] = await Promise.all(
    ["Shapes", "Empty"].map((title) =>
      page.locator(".outline .row", { has: page.locator(".title > span:first-child", { hasText: new RegExp(`^${title}$`) }) }).evaluate((row) => {
        const r = row.getBoundingClientRect();
        const t = row.querySelector(".title").getBoundingClientRect();
        return { above: t.top - r.top, below: r.bottom - t.bottom, preview: row.querySelector(".preview") !== null };
      }),
    ),
  );
  assert.equal(withText.preview, true);
  assert.equal(without.preview, false);
  assert.ok(Math.abs(without.above - without.below) <= 1, `a lone title is centred: ${JSON.stringify(without)}`);
  await ui.screenshot(page, "walkthrough-outline-zh");
  await language("en");
  assert.deepEqual(app.errors, []);
});

test("the cheat sheet's key chips never break inside, in a narrow window too, in both languages; palette details are prose", async () => {
  await open("walls.md");
  await page.setViewportSize({ width: 560, height: 800 });
  try {
    for (const lang of ["en", "zh"]) {
      await language(lang);
      await ui.command(page, "h");
      const sheet = page.locator(".card.cheatsheet");
      await sheet.waitFor();
      const broken = await sheet.locator(".line kbd").evaluateAll((chips) =>
        chips.filter((k) => k.getClientRects().length > 1 || k.getBoundingClientRect().height > 24).map((k) => k.textContent),
      );
      assert.deepEqual(broken, [], "chips broken over lines");
      await ui.screenshot(page, `walkthrough-cheatsheet-${lang}`);
      await ui.keys(page, "Escape");
      await sheet.waitFor({ state: "detached" });
    }
  } finally {
    await language("en");
    await page.setViewportSize({ width: 1280, height: 800 });
  }
  // A palette row's detail line is prose, set in the interface face.
  await ui.keys(page, "s");
  const detail = page.locator(".card.palette .option .detail").first();
  await detail.waitFor();
  assert.doesNotMatch(await detail.evaluate((el) => getComputedStyle(el).fontFamily), /mono/i);
  await ui.keys(page, "Escape");
  await page.locator(".card.palette").waitFor({ state: "detached" });
});

test("after a rename, a section that links to it shows the new link text", async () => {
  await open("links.md");
  await focusTitle("Claim");
  await ui.keys(page, "Enter");
  await ui.writing(page);
  assert.match(await ui.editorText(page), /\[Objection\]/);
  await ui.keys(page, "Shift+Escape");
  await focusTitle("Objection");
  await ui.command(page, "rn");
  await ui.answerPrompt(page, "Rebuttal");
  await ui.until(() => app.read("links.md").includes(`[Rebuttal](vx://${OBJ})`), true, "the new link text on disk");
  await ui.saveState(page, "saved");
  await focusTitle("Claim");
  await ui.keys(page, "Enter");
  await ui.writing(page);
  await ui.until(() => ui.editorText(page), `\nSee [Rebuttal](vx://${OBJ}) for the other side.\n\n`, "the editor's text");
  // The same holds for the preview of a section never opened.
  await ui.keys(page, "Shift+Escape");
  await page.locator(".pane .readonly-body .cm-vx-link", { hasText: "Rebuttal" }).waitFor();
  assert.deepEqual(app.errors, []);
});

test("a section left inside an open code block is closed before it is sent; undo takes the close back", async () => {
  await open("fences.md");
  await focusTitle("Code");
  await ui.keys(page, "Enter");
  await ui.writing(page);
  await ui.keys(page, "Control+End");
  await page.keyboard.type("```js\nif (walls) {\nstand();");
  await ui.keys(page, "Shift+Escape");
  await ui.notice(page, "ended inside an open code block");
  await ui.outlineIs(page, ["fences", "  Code", "  Next"]);
  await ui.until(() => app.read("fences.md").includes("stand();\n```\n"), true, "the closed fence on disk");
  assert.deepEqual(ui.headings(app.read("fences.md")), ["# Code", "# Next"]);

  // Back in the section, undo removes the closing line; leaving closes it again.
  await ui.keys(page, "Enter");
  await ui.writing(page);
  await ui.keys(page, "Control+z");
  await ui.until(async () => (await ui.editorText(page)).endsWith("stand();"), true, "the text after undo");

  // Code indentation stays in the code: the closer and the prose after it start at the margin.
  await ui.keys(page, "Control+End", "Enter");
  await page.keyboard.type("}\n```");
  await ui.keys(page, "Enter");
  await page.keyboard.type("Prose.");
  await ui.until(async () => (await ui.editorText(page)).endsWith("}\n```\nProse."), true, "prose after the fence at the margin");

  // A comment left open is closed the same way, by a full save as well.
  await page.keyboard.type("\n<!-- a note");
  await ui.keys(page, "Control+s");
  await ui.notice(page, "ended inside an open HTML comment");
  await ui.until(() => app.read("fences.md").includes("<!-- a note -->\n"), true, "the closed comment on disk");
  assert.deepEqual(ui.headings(app.read("fences.md")), ["# Code", "# Next"]);
  assert.deepEqual(app.errors, []);
});
