// How long the argument graph takes to lay out and route a document of 500
// sections and 300 links, in the page: a real `plumeo serve`, headless
// Chromium, the page's own measurement around the layout and the router
// (drawing excluded). Run with `make bench-ui` (after `make build`).
import { startApp } from "../../e2e/lib/harness.mjs";
import * as ui from "../../e2e/lib/ui.mjs";

const SECTIONS = 500;
const LINKS = 300;
const RUNS = 5;
const WORDS = ["城市", "步行", "街道", "公平", "安全", "商业", "气候", "交通", "公共空间", "政策", "数据", "反例", "回应", "历史", "成本"];

// A fixed generator, so every run measures the same document.
let seed = 20261214;
const rand = (n) => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed % n;
};
const id = (i) => `01HZX3Q8J5V2N7K4M9P${String(i).padStart(7, "0")}`;
const title = (i) => `第${i}节：${Array.from({ length: 1 + rand(4) }, () => WORDS[rand(WORDS.length)]).join("与")}`;

function essay() {
  // 20 chapters of 24 sections, some of which hold a few subsections.
  const levels = [1];
  while (levels.length < SECTIONS) {
    levels.push(2);
    for (let s = 0; s < 23 && levels.length < SECTIONS; s++) {
      levels.push(3);
      if (rand(4) === 0) for (let k = 0; k < 2 && levels.length < SECTIONS; k++) levels.push(4);
    }
  }
  const bodies = levels.map(() => []);
  for (let l = 0; l < LINKS; l++) {
    // Most links point to a nearby section, as a writer's do; one in five anywhere.
    const from = 1 + rand(SECTIONS - 1);
    let to = rand(5) > 0 ? Math.max(0, Math.min(SECTIONS - 1, from - 30 + rand(61))) : rand(SECTIONS);
    if (to === from) to = (to + 1) % SECTIONS;
    const kind = rand(4);
    // Embeds point backwards only, so they never form a cycle.
    if (kind === 3 && to < from) bodies[from].push(`![见此](vx://${id(to)})`);
    else bodies[from].push(`[见此](vx://${id(to)}${kind === 1 ? "?rel=sup" : kind === 2 ? "?rel=but" : ""})`);
  }
  return levels.map((lv, i) => `${"#".repeat(lv)} ${title(i)} <!-- vx:${id(i)} -->\n\n正文。${bodies[i].join(" ")}\n\n`).join("");
}

const app = await startApp({ files: { "big.md": essay() } });
try {
  const { page } = app;
  await ui.openFromStart(page, "big.md");
  const results = [];
  for (let run = 0; run < RUNS; run++) {
    await page.evaluate(() => performance.clearMeasures("plumeo:graph-scene"));
    await ui.command(page, "gr");
    await page.locator(".graph-svg .gbox").first().waitFor();
    const m = await page.evaluate(() => {
      const e = performance.getEntriesByName("plumeo:graph-scene").at(-1);
      return e && { ms: e.duration, ...e.detail };
    });
    results.push(m);
    await ui.command(page, "gr");
    await page.locator(".graph-pane").waitFor({ state: "detached" });
  }
  const times = results.map((r) => r.ms).sort((a, b) => a - b);
  const r = results[0];
  console.log(`graph: ${r.nodes} boxes, ${r.edges} edges, ${r.expansions} router expansions`);
  console.log(`layout + routing: median ${times[Math.floor(RUNS / 2)].toFixed(0)} ms, best ${times[0].toFixed(0)} ms, worst ${times[RUNS - 1].toFixed(0)} ms (target < 1000 ms)`);
} finally {
  await app.stop();
}
