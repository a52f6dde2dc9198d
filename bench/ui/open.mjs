// Opening a 10 MB, 20,000-section book in the page: where the time goes from
// the writer's click to an outline that answers keys. A real `plumeo serve`
// and headless Chromium; run with `node bench/ui/open.mjs` after `make build`.
import { closeSync, fsyncSync, openSync } from "node:fs";
import { startApp } from "../../e2e/lib/harness.mjs";
import * as ui from "../../e2e/lib/ui.mjs";
import { book } from "../../e2e/lib/book.mjs";
import { printProfile } from "./profile.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 3);

// Times the doc_open request, its body and the large JSON.parse, and the
// moment the outline's rows appear, all on the page's clock. A large book's
// outline comes first; its text follows in a second answer ("text in").
function instrument() {
  const t = (window.__open = { parse: 0 });
  const fetch0 = window.fetch;
  window.fetch = async (input, init) => {
    if (!String(input).includes("/ipc/doc_open")) return fetch0(input, init);
    t.request = performance.now();
    const res = await fetch0(input, init);
    t.headers = performance.now();
    return res;
  };
  // The body is all in when the page decodes it in one call.
  const decode0 = TextDecoder.prototype.decode;
  TextDecoder.prototype.decode = function (input, options) {
    if (t.headers !== undefined && t.body === undefined && input && input.byteLength > 1_000_000) {
      t.body = performance.now();
      t.bytes = input.byteLength;
    }
    return decode0.call(this, input, options);
  };
  // The writer's click reaches the page at the event's time stamp; what
  // comes before it is the test driver's own work.
  addEventListener("mousedown", (e) => (t.input ??= e.timeStamp), { capture: true });
  t.long = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) t.long.push([Math.round(e.startTime), Math.round(e.duration)]);
  }).observe({ type: "longtask" });
  const parse0 = JSON.parse;
  JSON.parse = function (s, reviver) {
    const at = performance.now();
    const v = parse0.call(this, s, reviver);
    if (typeof s === "string" && s.length > 1_000_000 && t.parsed === undefined) {
      t.parse += performance.now() - at;
      t.parseStart = at;
      t.parsed = performance.now();
    }
    return v;
  };
  // The first "j" after the outline: from its arrival to the focus having moved.
  addEventListener("keydown", (e) => {
    if (e.key === "j" && t.outline !== undefined) t.key ??= { input: e.timeStamp, from: document.querySelector(".outline .row.on") };
  }, { capture: true });
  new MutationObserver(() => {
    const on = document.querySelector(".outline .row.on");
    if (on && t.outline === undefined) t.outline = performance.now();
    if (on && t.key && t.moved === undefined && on !== t.key.from) t.moved = performance.now();
  }).observe(document.body, { childList: true, subtree: true, attributes: true });
}

const text = book();
const rows = [];
for (let run = 0; run < RUNS; run++) {
  const app = await startApp({ files: { "book.md": text } });
  try {
    const { page } = app;
    // A writer's book has long been on disk; the one just written here is
    // flushed first, or the first flush the open makes would wait for its 10 MB.
    const fd = openSync(app.path("book.md"), "r");
    fsyncSync(fd);
    closeSync(fd);
    await ui.startPage(page);
    await page.evaluate(instrument);
    await ui.keys(page, "o");
    const option = ui.dialog(page, "Open document").locator(".option", { hasText: "book.md" });
    await option.waitFor();
    // BENCH_PROFILE=1: the page's functions by their own time while it opens.
    const cdp = process.env.BENCH_PROFILE ? await page.context().newCDPSession(page) : null;
    if (cdp) {
      await cdp.send("Profiler.enable");
      await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
      await cdp.send("Profiler.start");
    }
    const clicked = await page.evaluate(() => performance.now());
    await option.click();
    await ui.documentOpen(page, "book.md");
    await page.locator(".outline .row.on").waitFor();
    if (cdp) printProfile((await cdp.send("Profiler.stop")).profile);
    // Usable: a key moves the outline's focus and the page has painted it.
    await ui.keys(page, "j");
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const t = await page.evaluate(() => ({ ...window.__open, key: { ...window.__open.key, from: null }, usable: performance.now() }));
    // The text is in when the switch ends and the page is no longer frozen.
    await page.waitForFunction(() => !document.querySelector(".app.frozen"), null, { polling: 5 });
    const textIn = await page.evaluate(() => performance.now());
    if (process.env.BENCH_LONG) console.log("long tasks after the click [start, ms]:", JSON.stringify(t.long.filter(([s]) => s >= clicked).map(([s, d]) => [Math.round(s - clicked), d])), "outline at", Math.round(t.outline - clicked), "j at", Math.round(t.usable - clicked));
    rows.push({
      "driver → input": t.input - clicked,
      "input → request": t.request - t.input,
      "store + first byte": t.headers - t.request,
      "transfer": t.body - t.headers,
      "decode": t.parseStart - t.body,
      "JSON.parse": t.parse,
      "install + outline": t.outline - t.parsed,
      "click → outline": t.outline - clicked,
      "input → outline": t.outline - t.input,
      "click → usable": t.usable - clicked,
      "key: input → moved": t.moved - t.key.input,
      "click → text in": textIn - clicked,
      "MB": t.bytes / 1e6,
    });
  } finally {
    await app.stop();
  }
}
console.log(`doc_open of a ${(Buffer.byteLength(text) / 1e6).toFixed(1)} MB book, ${RUNS} runs (ms):`);
for (const key of Object.keys(rows[0]))
  console.log(`  ${key.padEnd(20)} ${rows.map((r) => r[key].toFixed(key === "MB" ? 1 : 0).padStart(6)).join(" ")}`);
