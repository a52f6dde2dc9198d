// How long the page's script runs per keystroke in the writing pane, on a
// section of 1,000,000 Chinese characters and on a 1 MB document of many
// sections: a real `plumeo serve`, headless Chromium, Chrome's own counters.
// Run with `make bench-ui` (after `make build`).
import { startApp } from "../../e2e/lib/harness.mjs";
import * as ui from "../../e2e/lib/ui.mjs";
import { printProfile } from "./profile.mjs";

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

/**
 * Records the page's main-thread tasks with Chrome's tracing (the "toplevel"
 * category alone, which costs little); `stop` gives their durations in ms.
 */
async function mainThreadTasks(cdp) {
  const events = [];
  cdp.on("Tracing.dataCollected", (d) => events.push(...d.value));
  const complete = new Promise((r) => cdp.once("Tracing.tracingComplete", r));
  await cdp.send("Tracing.start", { categories: "toplevel,__metadata", transferMode: "ReportEvents" });
  return {
    async stop() {
      await cdp.send("Tracing.end");
      await complete;
      const main = events.find((e) => e.ph === "M" && e.name === "thread_name" && e.args.name === "CrRendererMain");
      // A task's microtasks are traced as a checkpoint of their own right after it: they count with it.
      const slices = events
        .filter((e) => main && e.pid === main.pid && e.tid === main.tid && e.ph === "X" &&
          (e.name === "ThreadControllerImpl::RunTask" || e.name === "BlinkScheduler_PerformMicrotaskCheckpoint"))
        .sort((a, b) => a.ts - b.ts);
      const tasks = [];
      for (const e of slices) {
        const last = tasks.at(-1);
        if (last && e.name === "BlinkScheduler_PerformMicrotaskCheckpoint" && e.ts < last.end + 100) {
          last.end = Math.max(last.end, e.ts + e.dur);
          last.dur = last.end - last.ts;
        } else tasks.push({ ts: e.ts, end: e.ts + e.dur, dur: e.dur });
      }
      return tasks.map((t) => t.dur / 1000);
    },
  };
}

async function measure(name, files, file, moves) {
  const app = await startApp({ files });
  try {
    const { page } = app;
    await ui.openFromStart(page, file);
    await ui.keys(page, ...moves, "Enter");
    await ui.writing(page);
    const length = await page.locator(".writing .cm-content").evaluate((el) => el.cmTile.root.view.state.doc.length);
    // Jump to the middle as a writer would (the view follows the cursor), then type there.
    await page.locator(".writing .cm-content").evaluate((el, at) => {
      const view = el.cmTile.root.view;
      view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
      view.focus();
    }, Math.floor(length / 2));
    // The parser finishes the rest of a long text in the background after opening: let it, as a writer's first seconds would.
    await new Promise((r) => setTimeout(r, Number(process.env.BENCH_SETTLE_MS ?? 3000)));
    await frame(page);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Performance.enable", { timeDomain: "threadTicks" });
    const script = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "ScriptDuration").value;
    // Event timing: every key event whose input-to-paint time reached 16 ms, with its handler time.
    await page.evaluate(() => {
      window.__long = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.__long.push(e.duration);
      }).observe({ type: "longtask" });
      window.__slow = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.__slow.push({ name: e.name, duration: e.duration, handlers: e.processingEnd - e.processingStart });
      }).observe({ type: "event", durationThreshold: 16 });
    });
    const tasks = await mainThreadTasks(cdp);
    if (process.env.BENCH_PROFILE) {
      await cdp.send("Profiler.enable");
      await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
      await cdp.send("Profiler.start");
    }
    const costs = [];
    for (let i = 0; i < KEYS; i++) {
      const before = await script();
      await page.keyboard.press(i % 10 === 9 ? "Enter" : "a");
      await frame(page);
      costs.push((await script()) - before);
      // Let the timed body send and the save happen now and then, as they do while writing.
      if (i === KEYS / 2) await new Promise((r) => setTimeout(r, 2500));
    }
    if (process.env.BENCH_PROFILE) printProfile((await cdp.send("Profiler.stop")).profile);
    const durations = await tasks.stop();
    if (process.env.BENCH_TRACE) console.log(costs.map((c) => (c * 1000).toFixed(1)).join(" "));
    costs.sort((a, b) => a - b);
    const ms = (s) => (s * 1000).toFixed(2);
    await frame(page);
    const slow = await page.evaluate(() => window.__slow);
    const long = await page.evaluate(() => window.__long);
    const worst = slow.reduce((m, e) => Math.max(m, e.handlers), 0);
    if (process.env.BENCH_TRACE) console.log(slow.map((e) => `${e.name}:${e.handlers.toFixed(1)}`).join(" "));
    console.log(`${name}: ${length} characters in the node; ${KEYS} keys`);
    console.log(`  script between frames per key (handlers, rendering, background parsing): median ${ms(costs[costs.length >> 1])} ms, p90 ${ms(costs[Math.floor(costs.length * 0.9)])} ms, max ${ms(costs.at(-1))} ms`);
    console.log(`  tasks over 50 ms while typing, the timed body send and its save included: ${long.length ? long.map((d) => d.toFixed(0)).join(", ") + " ms" : "none"}`);
    const over = durations.filter((d) => d > 16);
    console.log(`  tasks on the page's main thread (trace): longest ${Math.max(0, ...durations).toFixed(1)} ms; over 16 ms: ${over.length ? over.map((d) => d.toFixed(1)).join(", ") + " ms" : "none"}`);
    console.log(`  key events with input-to-paint >= 16 ms: ${slow.length}${slow.length ? ` (longest ${Math.max(...slow.map((e) => e.duration)).toFixed(0)} ms, handlers ${worst.toFixed(1)} ms)` : ""}`);
  } finally {
    await app.stop();
  }
}

if (!process.env.BENCH_ONLY_BOOK) {
  await measure("one section of 1,000,000 characters", { "big.md": bigNode }, "big.md", []);
  await measure("a 1 MB document", { "book.md": bigDoc }, "book.md", ["j", "j", "j"]);
}
if (process.env.BENCH_BOOK) {
  let book = "# 全书\n\n";
  for (let i = 0; book.length < 3_400_000; i++) book += `## 第${i}节\n\n${prose(160, 160)}`;
  await measure("a 10 MB document (20,000 sections)", { "tome.md": book }, "tome.md", ["j", "j", "j"]);
}
