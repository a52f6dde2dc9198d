// The README's pictures of the window, retaken on every run so they show the
// page as it is, in both languages; and the face the body text is drawn
// with: the serif CJK face under either language. (Chromium skips absent
// names in the list; WebKitGTK let fontconfig stand a sans face in for an
// absent "Songti SC", which is why the list names Noto Serif CJK SC first.)
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { scenario, REPO } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const DOCS = join(REPO, "docs/screenshots");

const ESSAYS = {
  "zh-CN": ["论城墙.md", "# 论城墙\n\n城墙把东西挡在里面，也把人挡在外面。\n\n## 为什么筑墙\n\n因为田野是敞开的，而敞开的地方守不住。\n\n## 墙的代价\n\n守住了粮仓，也隔开了邻人。\n"],
  "en-US": ["on-walls.md", "# On walls\n\nWalls keep things in, and people out.\n\n## Why build them\n\nBecause the field is open, and what is open cannot be held.\n\n## What they cost\n\nThe granary is safe; the neighbour is a stranger.\n"],
};

// The faces Chromium drew the text of the elements matching `selector` with.
async function usedFonts(page, selector) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("DOM.enable");
  await cdp.send("CSS.enable");
  const { root } = await cdp.send("DOM.getDocument", { depth: -1 });
  const { nodeIds } = await cdp.send("DOM.querySelectorAll", { nodeId: root.nodeId, selector });
  const families = new Set();
  for (const nodeId of nodeIds) {
    const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
    for (const f of fonts) families.add(f.familyName);
  }
  return [...families].sort();
}

// Pixels of two PNGs (as the page decodes them) that differ.
async function pixelsDiffering(page, a, b) {
  return page.evaluate(async ([a, b]) => {
    const load = async (b64) => {
      const img = new Image();
      img.src = `data:image/png;base64,${b64}`;
      await img.decode();
      const c = document.createElement("canvas");
      [c.width, c.height] = [img.width, img.height];
      const g = c.getContext("2d");
      g.drawImage(img, 0, 0);
      return g.getImageData(0, 0, c.width, c.height).data;
    };
    const [x, y] = [await load(a), await load(b)];
    if (x.length !== y.length) return Infinity;
    let n = 0;
    for (let i = 0; i < x.length; i += 4)
      if (Math.abs(x[i] - y[i]) + Math.abs(x[i + 1] - y[i + 1]) + Math.abs(x[i + 2] - y[i + 2]) > 24) n++;
    return n;
  }, [a.toString("base64"), b.toString("base64")]);
}

// Replaces the picture only when the page looks different: antialiasing
// that varies from run to run does not rewrite the file.
async function keep(page, name, options = {}) {
  const path = join(DOCS, name);
  const shot = await page.screenshot({ animations: "disabled", ...options });
  if (existsSync(path) && (await pixelsDiffering(page, readFileSync(path), shot)) < 200) return;
  mkdirSync(DOCS, { recursive: true });
  writeFileSync(path, shot);
}

for (const [lang, [file, text]] of Object.entries(ESSAYS)) {
  scenario(`the window in ${lang}, for the README, with the serif CJK body face`, { lang, files: { [file]: text }, open: file }, async (app) => {
    const { page } = app;
    await ui.documentOpen(page, file);
    await ui.saveState(page, "saved");
    await keep(page, `window-${lang.slice(0, 2)}.png`);
    await ui.keys(page, "j", "Enter");
    await ui.writing(page);
    await page.locator(".writing .cm-content .cm-line", { hasText: lang === "zh-CN" ? "敞开" : "open" }).waitFor();
    const fonts = await usedFonts(page, ".writing .cm-content .cm-line, .writing .cm-content .cm-line *");
    if (lang === "zh-CN") assert.deepEqual(fonts, ["Noto Serif CJK SC"], `the body's Chinese took ${fonts}`);
    else assert.ok(fonts.includes("Noto Serif CJK SC"), `the body's text took ${fonts}`);
    // Without the blinking cursor, which would differ from run to run.
    await keep(page, `writing-${lang.slice(0, 2)}.png`, { style: ".cm-cursorLayer { display: none }" });
  });
}
