// How long the page's script runs per keystroke in the writing pane, on a
// section of 1,000,000 Chinese characters and on a 1 MB document of many
// sections: a real `plumeo serve`, headless Chromium, Chrome's own counters.
// Run with `make bench-ui` (after `make build`).
import { startApp } from "../../e2e/lib/harness.mjs";
import * as ui from "../../e2e/lib/ui.mjs";

const KEYS = 60;
const HAN = "论证之墙守住了那些被说出的和未被说出的东西而门则让它们走动起来";

function prose(chars, paragraph) {
  let out = "";
  let n = 0;
  while (n < chars) {
    const len = Math.min(paragraph, chars - n);
    let p = "";
    while (p.length < len) p += HAN.slice(0, Math.min(HAN.length, len - p.length - 1)) + "。";
    out += `${p.slice(0, len)}\n\n`;
    n += len;
  }
  return out;
}

const bigNode = `# 大节\n\n${prose(1_000_000, 600)}# 后记\n\n结尾。\n`;
let manySections = "";
for (let i = 0; manySections.length < 350_000; i++) manySections += `## 第${i}节\n\n${prose(160, 160)}`;
const bigDoc = `# 全书\n\n${manySections}`;

async function frame(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

async function measure(name, files, file, moves) {
  const app = await startApp({ files });
  try {
    const { page } = app;
    await ui.openFromStart(page, file);
    await ui.keys(page, ...moves, "Enter");
    await ui.writing(page);
    const length = await page.locator(".writing .cm-content").evaluate((el) => el.cmTile.root.view.state.doc.length);
    await ui.placeCursor(page, Math.floor(length / 2));
    await frame(page);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Performance.enable", { timeDomain: "threadTicks" });
    const script = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "ScriptDuration").value;
    const costs = [];
    for (let i = 0; i < KEYS; i++) {
      const before = await script();
      await page.keyboard.press(i % 10 === 9 ? "Enter" : "a");
      await frame(page);
      costs.push((await script()) - before);
      // Let the timed body send and the save happen now and then, as they do while writing.
      if (i === KEYS / 2) await new Promise((r) => setTimeout(r, 2500));
    }
    costs.sort((a, b) => a - b);
    const ms = (s) => (s * 1000).toFixed(2);
    console.log(`${name}: ${length} characters in the node; script per keystroke median ${ms(costs[costs.length >> 1])} ms, p90 ${ms(costs[Math.floor(costs.length * 0.9)])} ms, max ${ms(costs.at(-1))} ms (${KEYS} keys)`);
  } finally {
    await app.stop();
  }
}

await measure("one section of 1,000,000 characters", { "big.md": bigNode }, "big.md", []);
await measure("a 1 MB document", { "book.md": bigDoc }, "book.md", ["j", "j", "j"]);
