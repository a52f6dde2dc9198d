// What a writer typing a whole essay from the keyboard bumps into: an
// indented diagram typed line by line, a question captured with its mark.
import assert from "node:assert/strict";
import { join } from "node:path";
import { REPO, scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = "# Claim\n\nOld text.\n\n# Objection\n\nBut walls fall.\n";

scenario("an indented diagram typed with the keyboard closes at its fence; the text after it stays prose", { files: { "essay.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.writeIn(page, "essay.md");
  await ui.keys(page, "Control+End");
  // Each line carries its own indent, as a writer types it.
  await page.keyboard.type("```mermaid\ngraph LR\n  A[墙] --> B[门]\n  B --> C[路]\n    C --> A\n```\n\nAfter the wall.");
  const block = "```mermaid\ngraph LR\n  A[墙] --> B[门]\n  B --> C[路]\n    C --> A\n```\n\nAfter the wall.";
  assert.equal(await ui.editorText(page), `\nOld text.\n\n${block}`);
  await ui.until(() => app.read("essay.md").includes(block), true, "the block on disk");
  await page.locator(".writing .cm-diagram-mermaid svg").waitFor();
  const prose = page.locator(".writing .cm-line", { hasText: "After the wall." });
  await prose.waitFor();
  assert.equal(await prose.evaluate((el) => el.classList.contains("cm-md-codeblock")), false);
  await ui.screenshot(page, "typed-diagram");
  assert.deepEqual(app.errors, []);
});

scenario("a question captured with its mark, in either width, keeps one mark", { files: { "essay.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "essay.md");
  for (const typed of ["？墙有必要吗", "?Do walls last"]) {
    await ui.keys(page, "Control+Shift+j");
    const input = page.locator(".card.capture input");
    await input.waitFor();
    await page.keyboard.type(typed);
    await page.locator(".card.capture .kind.question").waitFor();
    await ui.keys(page, "Enter");
    await input.waitFor({ state: "detached" });
  }
  await ui.until(() => ui.headings(app.read("essay.md")).filter((h) => h.includes("墙有必要吗") || h.includes("Do walls last")),
    ["## ？墙有必要吗", "## ？Do walls last"], "the captured questions on disk");
  assert.deepEqual(app.errors, []);
});

// Hints and tags belong to what has the keyboard, in both languages; each screen is kept for a person to look at.
scenario("the tag, the hint bar and the vim chip say what has the keyboard, in both languages", { files: { "essay.md": "# Claim\n\nWe saw teh cat.\n" }, path: [join(REPO, "tests/fake_claude")] }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "essay.md");
  const tag = page.locator("header.topbar .tag");
  const hint = page.locator("footer.hintbar");
  for (const lang of ["en", "zh"]) {
    const zh = lang === "zh";
    if (zh) await ui.command(page, "ln");
    await tag.filter({ hasText: zh ? "结构" : "Structure" }).waitFor();
    await hint.filter({ hasText: "Ctrl+Shift+F" }).waitFor();

    // The find overlay shows its own keys, not the palette's.
    await ui.keys(page, "Control+Shift+f");
    await page.locator(".card.find input").waitFor();
    await hint.filter({ hasText: zh ? "回车打开" : "Enter open" }).waitFor();
    await ui.screenshot(page, `hint-find-${lang}`);
    await ui.keys(page, "Escape");
    await page.locator(".card.find").waitFor({ state: "detached" });

    // The proofreading panel: its own tag and keys.
    await ui.keys(page, "j");
    await ui.command(page, "pf");
    await page.locator(".proof-panel .proof-row").first().waitFor();
    await tag.filter({ hasText: zh ? "校对" : "Proofreading" }).waitFor();
    await hint.filter({ hasText: zh ? "y 采用" : "y accept" }).waitFor();
    await ui.screenshot(page, `hint-proof-${lang}`);
    await ui.keys(page, "Escape");
    await page.locator(".proof-panel").waitFor({ state: "detached" });

    // The vim chip's state in the interface's words (vim stays on for the second language).
    if (!zh) await ui.command(page, "vim");
    await ui.keys(page, "Enter");
    await ui.writing(page);
    await page.locator("header.topbar .chip", { hasText: zh ? "普通" : "NORMAL" }).waitFor();
    await ui.keys(page, "i");
    await page.locator("header.topbar .chip", { hasText: zh ? "插入" : "INSERT" }).waitFor();
    await ui.screenshot(page, `vim-chip-${lang}`);
    await ui.keys(page, "Escape", "Shift+Escape");
    await tag.filter({ hasText: zh ? "结构" : "Structure" }).waitFor();

    // An open discussion holding the keyboard: its own keys, then the list's once it is left.
    // The second time the section's discussion is already there: the command lists it, Enter opens it.
    await ui.command(page, "dc");
    const input = page.locator(".side-panel .talk-input textarea");
    await input.or(page.locator(".side-panel .row")).first().waitFor();
    if ((await input.count()) === 0) await ui.keys(page, "Enter");
    await input.waitFor();
    await ui.until(() => input.evaluate((el) => el === document.activeElement), true, "the keyboard in the discussion's input");
    await input.press("Escape");
    await tag.filter({ hasText: zh ? "讨论" : "Discuss" }).waitFor();
    // The panel's own line teaches the reader's keys too; the bar below must say the same, not the list's.
    await hint.filter({ hasText: zh ? "s 搜索记录" : "s search the transcript" }).waitFor();
    assert.equal(await hint.filter({ hasText: zh ? "n 新讨论" : "n new discussion" }).count(), 0);
    await ui.screenshot(page, `hint-discussion-${lang}`);
    await ui.keys(page, "Escape");
    await hint.filter({ hasText: zh ? "n 新讨论" : "n new discussion" }).waitFor();
    await ui.keys(page, "Control+.");
    await page.locator(".side-panel").waitFor({ state: "detached" });
    await tag.filter({ hasText: zh ? "结构" : "Structure" }).waitFor();
  }
  assert.deepEqual(app.errors, []);
});

const LINKED = [
  "# 论点一 <!-- vx:01J8ZK6Q0C3V2R1N9M8X7W6Y5A -->", "",
  "墙是边界。[^1] 见[论点二](vx://01J8ZK6Q0C3V2R1N9M8X7W6Y5B?rel=sup)，也见 **门**。", "",
  "[^1]: 注一。", "",
  "# 论点二 <!-- vx:01J8ZK6Q0C3V2R1N9M8X7W6Y5B -->", "",
  "Walls *fall*, see [the wiki](https://en.wikipedia.org/wiki/Wall).", "",
].join("\n");

scenario("outline rows and the focused card show the words, not the Markdown", { files: { "walls.md": LINKED } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "walls.md");
  const rowPreview = (title) => page.locator(`.outline .row:has(.title > span:text-is("${title}"))`).locator(".preview").innerText();
  await ui.until(() => rowPreview("论点一"), "墙是边界。¹ 见论点二，也见 门。", "the first row's preview");
  await ui.until(() => rowPreview("论点二"), "Walls fall, see the wiki.", "the second row's preview");
  await ui.screenshot(page, "previews-outline-en");
  await ui.command(page, "co");
  const card = page.locator(".columns .card-node .body");
  await card.waitFor();
  assert.equal(await card.innerText(), "墙是边界。¹ 见论点二，也见 门。\n\n¹ 注一。");
  await ui.command(page, "ln");
  await card.waitFor();
  await ui.screenshot(page, "previews-columns-zh");
  assert.deepEqual(app.errors, []);
});

scenario("one count everywhere: bodies are counted, titles are not; an empty section counts 0", { files: { "essay.md": "# 论点一\n\n一二三 four\n\n# 一个空的小节\n" } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "essay.md");
  const rowCount = (title) => page.locator(`.outline .row:has(.title > span:text-is("${title}"))`).locator(".row-count").innerText();
  await ui.until(() => rowCount("一个空的小节"), "0", "the empty section's count");
  await ui.until(() => rowCount("论点一"), "4", "the first section's count");
  await ui.until(() => page.locator(".outline .row").first().locator(".row-count").innerText(), "4", "the root row's count");
  await ui.keys(page, "Control+Shift+p");
  await page.locator(".compiled-count", { hasText: "Compiled 4" }).waitFor();
  await ui.keys(page, "j", "j", "Enter");
  await ui.writing(page);
  await ui.until(() => page.locator("header.topbar .counts > span").allInnerTexts(), ["Section 0", "Whole 4"], "the counts in write mode");
  await ui.screenshot(page, "counts-en");
  await ui.command(page, "ln");
  await ui.until(() => page.locator("header.topbar .counts > span").allInnerTexts(), ["本节 0", "全文 4"], "the counts in Chinese");
  assert.match(await page.locator("header.topbar .counts > span").nth(1).getAttribute("title"), /不含收集箱、坟场和旁支/);
  await ui.screenshot(page, "counts-zh");
  assert.deepEqual(app.errors, []);
});

const LONG = [
  "# 一个相当长的标题，说明城市的街道首先属于走路的人而不是汽车 <!-- vx:01J8ZK6Q0C3V2R1N9M8X7W6Y5A -->", "",
  `${"街道".repeat(445)}`, "",
  "## 论点 <!-- vx:01J8ZK6Q0C3V2R1N9M8X7W6Y5B -->", "", "见[结论](vx://01J8ZK6Q0C3V2R1N9M8X7W6Y5C?rel=sup)。", "",
  "## 结论 <!-- vx:01J8ZK6Q0C3V2R1N9M8X7W6Y5C -->", "", "走路。", "",
  "# 坟场 <!-- vx:01J8ZK6Q0C3V2R1N9M8X7W6Y5G role=grave -->", "",
  "## 旧稿 <!-- vx:01J8ZK6Q0C3V2R1N9M8X7W6Y5H -->", "", "不要了。", "",
].join("\n");

scenario("the graph fits its pane without the graveyard; a long title gives way to its count", { files: { "long.md": LONG } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "long.md");
  await ui.command(page, "gr");
  await page.locator(".graph-pane .graph-svg").waitFor();
  assert.equal(await page.locator(".graph-svg .gbox").count(), 4);
  assert.equal(await page.locator('.graph-svg .gbox[data-node-id="01J8ZK6Q0C3V2R1N9M8X7W6Y5H"]').count(), 0);
  // The right pane at its widest leaves the outline a quarter of the window.
  await page.locator(".divider").focus();
  for (let i = 0; i < 6; i++) await ui.keys(page, "ArrowLeft");
  const fits = () => page.locator(".graph-scroll").evaluate((el) => el.scrollWidth <= el.clientWidth);
  await ui.until(fits, true, "the drawing within its pane");
  const count = page.locator('.outline .row[data-node-id="01J8ZK6Q0C3V2R1N9M8X7W6Y5A"] .row-count');
  await ui.until(() => count.innerText(), "895", "the long section and its subsections");
  const whole = await count.evaluate((el) => {
    const r = el.getBoundingClientRect(), row = el.closest(".row").getBoundingClientRect();
    return r.right <= row.right && el.scrollWidth <= el.clientWidth;
  });
  assert.equal(whole, true);
  await ui.screenshot(page, "graph-fit-en");
  await ui.command(page, "ln");
  await page.locator(".graph-legend span", { hasText: "支持" }).waitFor();
  await ui.screenshot(page, "graph-fit-zh");
  assert.deepEqual(app.errors, []);
});

scenario("a wrapped address in the collect field shows its first line; the vim prompt is not covered by a focus ring", { files: { "essay.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "essay.md");
  await ui.keys(page, "j");
  await ui.command(page, "cl");
  const field = page.locator(".card.collect textarea");
  await field.waitFor();
  await page.keyboard.type(`https://example.org/${"a-long-path-segment/".repeat(8)}end`);
  // The whole address is in view: nothing scrolled above the first line.
  assert.deepEqual(await field.evaluate((el) => [el.scrollTop, el.scrollHeight <= el.clientHeight]), [0, true]);
  await ui.screenshot(page, "collect-wrapped-url");
  await ui.keys(page, "Escape");
  await field.waitFor({ state: "detached" });

  await ui.keys(page, "Enter");
  await ui.writing(page);
  await ui.command(page, "vim");
  await ui.writing(page);
  await ui.keys(page, ":");
  const prompt = page.getByRole("textbox", { name: "Command" });
  await prompt.waitFor();
  assert.equal(await prompt.evaluate((el) => getComputedStyle(el).boxShadow), "none");
  await ui.screenshot(page, "vim-prompt");
  await ui.keys(page, "Escape");
  assert.deepEqual(app.errors, []);
});

const TALL = `# Claim\n\n${Array.from({ length: 22 }, (_, i) => `Line ${i + 1} of the claim.`).join("\n\n")}\n`;

scenario("diagrams share one scale, and the line being typed stays in view when a diagram above it is drawn", { files: { "essay.md": TALL } }, async (app) => {
  const { page } = app;
  await ui.writeIn(page, "essay.md");
  await ui.keys(page, "Control+End");
  await page.keyboard.type("\n```d2\nwall -> door: opens\n```\n\n```mermaid\ngraph TD\nA[wall] --> B[door]\nB --> C[road]\nC --> D[town]\n```\n\nAfter the drawings.");
  await page.locator(".writing .cm-diagram-mermaid svg").waitFor();
  await page.locator(".writing .cm-diagram-d2 svg text", { hasText: "opens" }).first().waitFor();
  const inView = () => page.locator(".writing .cm-content").evaluate((el) => {
    const view = el.cmTile.root.view;
    const at = view.coordsAtPos(view.state.selection.main.head);
    const frame = view.scrollDOM.getBoundingClientRect();
    return at !== null && at.top >= frame.top && at.bottom <= frame.bottom;
  });
  await ui.until(inView, true, "the cursor in view after the drawings");
  // One scale: a label of either kind of diagram is drawn at about the prose diagram size.
  const labelHeight = (kind, text) => page.locator(`.writing .cm-diagram-${kind} svg text`, { hasText: text }).first().evaluate((el) => el.getBoundingClientRect().height);
  const d2 = await labelHeight("d2", "wall");
  const mermaid = await labelHeight("mermaid", "wall");
  assert.ok(d2 / mermaid < 1.35 && mermaid / d2 < 1.35, `d2 ${d2} px against mermaid ${mermaid} px`);
  await ui.screenshot(page, "diagrams-one-scale");
  assert.deepEqual(app.errors, []);
});

const PAIR = [
  "# Walls", "", "Two drawings of one argument.", "",
  "```mermaid", "graph LR", "  A[墙] --> B[门]", "  B --> C[路]", "```", "",
  "```d2", "a: 墙", "b: 门", "c: 路", "a -> b", "b -> c", "```", "",
].join("\n");

/**
 * The lines of a drawing as the screen shows them (markers and defs are
 * templates, not drawn): the widest dark line in px and the darkest line colour.
 */
function drawnLines(svg) {
  const box = svg.viewBox.baseVal;
  const scale = box && box.width > 0 ? svg.getBoundingClientRect().width / box.width : 1;
  let widest = 0;
  let darkest = null;
  for (const el of svg.querySelectorAll("path, rect, polygon, ellipse, circle, line, polyline")) {
    if (el.closest("marker, defs, mask, pattern")) continue;
    const s = getComputedStyle(el);
    const rgb = s.stroke.match(/\d+(\.\d+)?/g)?.map(Number);
    const width = parseFloat(s.strokeWidth) * scale;
    if (!rgb || s.stroke === "none" || !(width > 0)) continue;
    const light = (0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]) / 255;
    // Pale strokes are mermaid's hatching of a node's paper, not lines.
    if (light > 0.6) continue;
    widest = Math.max(widest, width);
    if (!darkest || light < darkest.light) darkest = { light, rgb: rgb.slice(0, 3) };
  }
  return { widest, rgb: darkest?.rgb ?? null };
}

scenario("a mermaid and a d2 drawing in one section are drawn in one family of lines", { files: { "walls.md": PAIR } }, async (app) => {
  const { page } = app;
  await ui.writeIn(page, "walls.md");
  const mermaid = page.locator(".writing .cm-diagram-mermaid svg").first();
  const d2 = page.locator(".writing .cm-diagram-d2 svg").first();
  await mermaid.waitFor();
  await page.locator(".writing .cm-diagram-d2 svg text", { hasText: "路" }).first().waitFor();
  await ui.screenshot(page, "diagrams-one-family");
  const [m, d] = [await mermaid.evaluate(drawnLines), await d2.evaluate(drawnLines)];
  assert.ok(m.rgb && d.rgb, `both drawings have lines: ${JSON.stringify({ m, d })}`);
  assert.ok(Math.abs(m.widest - d.widest) <= 0.3, `line widths ${m.widest} (mermaid) and ${d.widest} (d2)`);
  const apart = Math.max(...m.rgb.map((c, i) => Math.abs(c - d.rgb[i])));
  assert.ok(apart <= 12, `line colours ${m.rgb} (mermaid) and ${d.rgb} (d2)`);
  assert.deepEqual(app.errors, []);
});
