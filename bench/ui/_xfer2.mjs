import { startApp } from "../../e2e/lib/harness.mjs";
import * as ui from "../../e2e/lib/ui.mjs";
import { book } from "../../e2e/lib/book.mjs";
const app = await startApp({ files: { "book.md": book() } });
try {
  const { page } = app;
  await ui.startPage(page);
  await ui.openFromStart(page, "book.md");
  await page.waitForFunction(() => !document.querySelector(".app.frozen"));
  const r = await page.evaluate(async () => {
    const tok = sessionStorage.getItem("plumeo:token");
    const out = [];
    for (const mode of ["text", "arrayBuffer", "decode", "text", "arrayBuffer", "decode"]) {
      let last = performance.now(), gap = 0;
      const iv = setInterval(() => { const n = performance.now(); gap = Math.max(gap, n - last); last = n; }, 4);
      const a = performance.now();
      const res = await fetch("/ipc/doc_snapshot", { method: "POST", headers: { Authorization: "Bearer " + tok, "Content-Type": "application/json" }, body: "{}" });
      const h = performance.now();
      const b = mode === "decode" ? new TextDecoder().decode(await res.arrayBuffer()) : await res[mode]();
      const e = performance.now();
      let p = 0;
      if (typeof b === "string") { const x = performance.now(); JSON.parse(b); p = performance.now() - x; }
      clearInterval(iv);
      out.push(`${mode} first byte ${(h - a).toFixed(0)} transfer ${(e - h).toFixed(0)} parse ${p.toFixed(0)} max gap ${gap.toFixed(0)}`);
    }
    return out;
  });
  console.log(r.join("\n"));
} finally { await app.stop(); }
