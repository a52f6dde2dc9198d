// Proofreading and the compiled article: a document pass lists known typos in
// Chinese and English; accepting, picking, ignoring and accepting all reach
// the file and the journal; live correction fixes an underline in place; the
// compiled preview jumps back to its node; export writes the article.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = [
  "# 发言",
  "",
  "他做为代表发言，大家再接再励。",
  "",
  "# English",
  "",
  "We saw teh cat and teh dog. I recieve mail. Code `teh` stays.",
  "",
].join("\n");

const rows = (page) => page.locator(".proof-panel .proof-row .proof-wrong").allInnerTexts();
const selected = (page) => page.locator(".proof-panel .proof-row.on .proof-wrong").innerText();

scenario("a document pass: accept, pick, ignore, accept all; live correction; preview click-back; export", { files: { "essay.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "essay.md");

  // The pass lists every finding in document order; code is never checked.
  await ui.command(page, "pfd");
  await ui.until(() => rows(page), ["做为", "再接再励", "teh", "teh", "recieve"], "the findings");
  await page.locator(".proof-panel .proof-scope", { hasText: "Document" }).waitFor();
  await page.locator(".proof-panel .proof-count", { hasText: "5 found" }).waitFor();
  await ui.screenshot(page, "proof-panel");

  // y accepts the first suggestion of the selected item (the pass opened its node for writing).
  await ui.until(() => selected(page), "做为", "the first item selected");
  await ui.keys(page, "y");
  await ui.until(() => rows(page), ["再接再励", "teh", "teh", "recieve"], "after accepting");
  await ui.until(async () => (await ui.editorText(page)).includes("他作为代表发言"), true, "the correction in the editor");

  // d ignores the word for good: every finding with its key goes at once.
  await ui.keys(page, "j");
  await ui.until(() => selected(page), "teh", "teh selected");
  await ui.keys(page, "d");
  await ui.until(() => rows(page), ["再接再励", "recieve"], "after ignoring teh");
  assert.deepEqual(JSON.parse(app.read("essay.vx/proof-ignore.json")), ["spell:teh"]);

  // 2 picks the second suggestion.
  await ui.until(() => selected(page), "recieve", "recieve selected");
  const second = await page.locator(".proof-panel .proof-row.on .proof-fix button").nth(1).innerText();
  await ui.keys(page, "2");
  await ui.until(() => rows(page), ["再接再励"], "after picking");

  // a asks once, showing the change; Enter accepts the rest. The emptied list after corrections looks again and finds nothing (teh is ignored).
  await ui.keys(page, "a");
  await page.locator(".card.chooser-confirm .detail", { hasText: "再接再励 → 再接再厉" }).waitFor();
  await ui.keys(page, "Enter");
  await page.locator(".proof-panel .proof-empty", { hasText: "No typos found." }).waitFor();

  // Escape closes the pass, which leaves its summary in the journal.
  await ui.keys(page, "Escape");
  await page.locator(".proof-panel").waitFor({ state: "detached" });
  await ui.keys(page, "Control+s");
  await ui.saveState(page, "saved");
  const saved = app.read("essay.md");
  assert.match(saved, /他作为代表发言，大家再接再厉。/);
  assert.match(saved, new RegExp(`We saw teh cat and teh dog\\. I ${second} mail\\. Code \`teh\` stays\\.`));
  await ui.until(() => ui.journal(app, "essay.md").some((e) => e.ev === "proof"), true, "the pass summary in the journal");
  const events = ui.journal(app, "essay.md");
  const proof = events.find((e) => e.ev === "proof");
  assert.deepEqual([proof.scope, proof.proposed, proof.accepted, proof.ignored], ["doc", 5, 3, 1]);
  const corrections = events.filter((e) => e.ev === "correct").flatMap((e) => e.entries.map((x) => `${x.from}>${x.to}:${x.by}`));
  assert.deepEqual(corrections, ["做为>作为:table", `recieve>${second}:system`, "再接再励>再接再厉:table"]);
  assert.ok(events.filter((e) => e.ev === "correct").every((e) => e.batch === proof.batch));

  // Live correction: a click on the underline opens the tip, a suggestion fixes the word in place.
  await ui.keys(page, "Shift+Escape");
  await ui.keys(page, "j");
  await ui.until(() => ui.focusedRow(page).innerText(), "English", "focus on the English section");
  await ui.keys(page, "Enter");
  await ui.writing(page);
  await ui.command(page, "lf");
  await ui.notice(page, "Live correction on");
  await ui.keys(page, "Control+End");
  await page.keyboard.type(" A wrod here.");
  const underline = page.locator(".writing .proof-flag.live", { hasText: "wrod" });
  await underline.waitFor();
  await underline.click();
  const tip = page.locator(".proof-tip");
  await tip.waitFor();
  await ui.screenshot(page, "proof-live-tip");
  const fix = await tip.locator("button").first().innerText();
  await tip.locator("button").first().click();
  await ui.until(async () => (await ui.editorText(page)).includes(` A ${fix} here.`), true, "the word fixed in place");
  await tip.waitFor({ state: "detached" });
  await ui.until(() => ui.journal(app, "essay.md").some((e) => e.ev === "correct" && e.batch === "live"), true, "the live correction journalled");

  // The compiled preview: its text, and a click that goes back to the section it came from.
  await ui.keys(page, "Shift+Escape");
  await ui.keys(page, "Control+Shift+P");
  const compiled = page.locator(".compiled .cm-content");
  await compiled.getByText(`I ${second} mail`).waitFor();
  await ui.screenshot(page, "compiled-preview");
  await ui.keys(page, "k");
  await ui.until(() => ui.focusedRow(page).innerText(), "发言", "focus on the first section");
  await compiled.getByText(`I ${second} mail`).click();
  await ui.until(() => ui.focusedRow(page).innerText(), "English", "the click went back to its section");

  // Export: the path prompt proposes the document's name with the suffix; the file is written.
  await ui.command(page, "ep");
  const input = page.locator(".scrim .card input");
  await input.waitFor();
  assert.equal(await input.inputValue(), app.path("essay-compiled.md"));
  await ui.keys(page, "Enter");
  await ui.until(() => existsSync(app.path("essay-compiled.md")), true, "the exported file");
  assert.match(app.read("essay-compiled.md"), /他作为代表发言/);
  assert.doesNotMatch(app.read("essay-compiled.md"), /<!-- vx:/);
  assert.deepEqual(app.errors, []);
});

// Accept-all on a section whose English holds a name (in capitals) and words
// the writer used elsewhere in the document: it asks once, shows what changes
// and what stays, and by default changes only the plain typo.
const TOWNS = [
  "# Superblocks",
  "",
  "Barcelona built superblocks (superilles) across the Eixample. Each neighbourhood keeps teh streets calm.",
  "",
  "# Elsewhere",
  "",
  "The neighbourhood matters, and so do the Superilles.",
  "",
].join("\n");

for (const lang of ["en-US", "zh-CN"]) {
  scenario(`accept all asks once and leaves names and words kept elsewhere alone (${lang})`, { files: { "towns.md": TOWNS }, lang }, async (app) => {
    const { page } = app;
    const zh = lang === "zh-CN";
    await ui.startPage(page);
    await ui.keys(page, "o");
    await page.locator(".card .option", { hasText: "towns.md" }).click();
    await ui.documentOpen(page, "towns.md");
    await page.locator('.outline .row[data-node-id]:has(.title > span:text-is("Superblocks"))').click();
    await ui.command(page, "pf");
    await ui.until(() => rows(page), ["superblocks", "superilles", "Eixample", "neighbourhood", "teh"], "the section's findings");

    await ui.keys(page, "a");
    const card = page.locator(".card.chooser-confirm");
    const detail = card.locator(".detail");
    await detail.waitFor();
    const text = await detail.innerText();
    assert.match(text, /teh → the/);
    for (const word of ["superblocks", "superilles", "Eixample", "neighbourhood"]) assert.ok(!text.includes(`${word} →`), `${word} is not listed as a change`);
    assert.match(text, zh ? /名字，不动：Eixample\n/ : /Names, left alone: Eixample\n/);
    assert.match(text, zh ? /文中别处用过，不动：superblocks · superilles · neighbourhood$/ : /Used elsewhere in the document, left alone: superblocks · superilles · neighbourhood$/);
    await card.locator(".option.on", { hasText: zh ? "改这 1 处" : "Change 1 as listed" }).waitFor();
    await ui.screenshot(page, `proof-accept-all-${lang}`);
    // Nothing changed while the question is open.
    assert.match(await ui.editorText(page), /keeps teh streets/);

    await ui.keys(page, "Enter");
    await card.waitFor({ state: "detached" });
    await ui.until(() => rows(page), ["superblocks", "superilles", "Eixample", "neighbourhood"], "the words left alone stay listed");
    // The keyboard is back in the panel: j moves its selection.
    await ui.keys(page, "j");
    await ui.until(() => selected(page), "superilles", "the panel's selection moved");
    await ui.keys(page, "Escape");
    await page.locator(".proof-panel").waitFor({ state: "detached" });
    await ui.keys(page, "Control+s");
    await ui.saveState(page, "saved");
    assert.match(app.read("towns.md"), /Barcelona built superblocks \(superilles\) across the Eixample\. Each neighbourhood keeps the streets calm\./);
    assert.match(app.read("towns.md"), /The neighbourhood matters, and so do the Superilles\./);
    assert.deepEqual(app.errors, []);
  });
}
