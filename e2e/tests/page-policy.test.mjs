// The page's own policy: what it may load, run and be framed by, and web
// pictures held back until the writer allows them for the document.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after } from "node:test";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

/** A web server on loopback, standing for someone else's site; it counts the requests per path. */
async function webSite(files) {
  const hits = [];
  const server = createServer((req, res) => {
    hits.push(req.url);
    const file = files[req.url];
    if (!file) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": file.type }).end(file.body());
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const origin = `http://127.0.0.1:${server.address().port}`;
  // The browser keeps its connections open; they go with the server.
  const close = () => new Promise((done) => (server.close(done), server.closeAllConnections()));
  return { origin, hits, close };
}

/** Every policy violation the page reports from now on: from its first script on with `reload`. */
async function watchViolations(page, { reload = false } = {}) {
  // Only what the page itself was refused: the sanitizer's parse of a drawing
  // (a detached document, whose styles never apply) reports on the document.
  const install = () => {
    window.__violations = [];
    document.addEventListener("securitypolicyviolation", (e) => {
      if (e.target instanceof Element) window.__violations.push(`${e.effectiveDirective} ${e.blockedURI} <${e.target.localName}>`);
    });
  };
  if (reload) {
    await page.addInitScript(install);
    await page.reload();
  } else {
    await page.evaluate(install);
  }
  return () => page.evaluate(() => window.__violations);
}

const DIAGRAMS = [
  "# Walls", "", "## Drawings", "",
  "```mermaid", "graph LR", "  A[墙] --> B[门]", "```", "",
  "```d2", "wall -> door: opens", "```", "",
].join("\n");

scenario("mermaid and d2 draw under the page's policy without breaking it", { files: { "walls.md": DIAGRAMS } }, async (app) => {
  const { page } = app;
  const violations = await watchViolations(page, { reload: true });
  await ui.openFromStart(page, "walls.md");
  await ui.keys(page, "j", "Enter");
  await ui.writing(page);
  await ui.placeCursor(page, 0);
  await page.locator(".writing .cm-diagram-mermaid svg").waitFor();
  await page.locator(".writing .cm-diagram-d2 svg text", { hasText: "opens" }).first().waitFor();
  assert.equal(await page.locator(".writing .cm-diagram-error").count(), 0);
  await ui.screenshot(page, "policy-diagrams");
  assert.deepEqual(await violations(), []);
  assert.deepEqual(app.errors, []);
});

scenario("the page is served with its policy, runs no inline script or style and cannot be framed", {}, async (app) => {
  const { page } = app;
  const address = new URL(page.url()).origin;
  const answer = await fetch(`${address}/`);
  const policy = answer.headers.get("content-security-policy") ?? "";
  for (const part of ["script-src 'self'", "connect-src 'self'", "img-src 'self' data: blob:", "frame-ancestors 'none'", "default-src 'none'"])
    assert.ok(policy.includes(part), `"${part}" in: ${policy}`);
  assert.ok(!/script-src[^;]*unsafe/.test(policy), `no unsafe script source in: ${policy}`);
  assert.equal(answer.headers.get("x-frame-options"), "DENY");
  // Style elements need the page's nonce, fresh for every load and handed to the page in its text.
  const nonce = /style-src 'self' 'nonce-([0-9a-f]{64})';/.exec(policy)?.[1];
  assert.ok(nonce, `a style nonce in: ${policy}`);
  assert.ok((await answer.text()).includes(`content="${nonce}"`));
  const again = (await fetch(`${address}/`)).headers.get("content-security-policy") ?? "";
  assert.ok(!again.includes(nonce), "every load has a nonce of its own");

  await ui.startPage(page);
  // Markup that reaches the page by any road must not run: an inline script and a handler.
  const ran = await page.evaluate(async () => {
    const blocked = new Promise((done) => document.addEventListener("securitypolicyviolation", (e) => done(e.effectiveDirective), { once: true }));
    const s = document.createElement("script");
    s.textContent = "window.__inlineRan = true";
    document.body.append(s);
    const img = document.createElement("img");
    img.setAttribute("onerror", "window.__handlerRan = true");
    img.src = "data:,not-a-picture";
    document.body.append(img);
    const directive = await blocked;
    // A style element without the nonce does not apply.
    const style = document.createElement("style");
    style.textContent = "body { visibility: hidden }";
    document.head.append(style);
    await new Promise((r) => setTimeout(r, 200));
    const hidden = getComputedStyle(document.body).visibility === "hidden";
    return { directive, inline: window.__inlineRan === true, handler: window.__handlerRan === true, hidden };
  });
  assert.deepEqual(ran, { directive: "script-src-elem", inline: false, handler: false, hidden: false });

  // Another site's page that frames the UI gets nothing of it.
  const site = await webSite({
    "/frame.html": { type: "text/html", body: () => `<iframe id="ui" src="${address}/" width="600" height="400"></iframe>` },
  });
  try {
    const other = await page.context().newPage();
    await other.goto(`${site.origin}/frame.html`);
    await other.waitForLoadState("load");
    const frame = other.frames().find((f) => f !== other.mainFrame());
    assert.ok(frame, "the iframe exists");
    const shown = await frame.evaluate(() => document.getElementById("root") !== null).catch(() => false);
    assert.equal(shown, false, "the UI must not load inside another site's frame");
    await other.close();
  } finally {
    await site.close();
  }
});

const WEB_DOC = (origin) =>
  [
    "# Trip", "", "## Photos", "",
    `![the harbour](${origin}/harbour.png)`, "",
    "```d2", `boat: {icon: ${origin}/boat.svg}`, "boat -> quay", "```", "",
  ].join("\n");

const BOAT_SVG = `<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"><circle cx="10" cy="10" r="9" fill="#357"/></svg>`;

// Someone else's site, with a photograph and an icon; drawn once for the file.
const PHOTO = join(mkdtempSync(join(tmpdir(), "plumeo-e2e-site-")), "harbour.png");
execFileSync("convert", ["-size", "120x40", "gradient:#dfe8ef-#557799", PHOTO]);
const site = await webSite({
  "/harbour.png": { type: "image/png", body: () => readFileSync(PHOTO) },
  "/boat.svg": { type: "image/svg+xml", body: () => BOAT_SVG },
});
after(async () => {
  await site.close();
  rmSync(dirname(PHOTO), { recursive: true, force: true });
});

for (const { lang, allow, blocked } of [
  { lang: "en-US", allow: "Show web pictures in this document", blocked: /Web picture from 127\.0\.0\.1:\d+ not loaded/ },
  { lang: "zh-CN", allow: "显示这份文档里的网络图片", blocked: /来自 127\.0\.0\.1:\d+ 的网络图片没有加载/ },
]) {
  const files = { "trip.md": WEB_DOC(site.origin) };
  scenario(`web pictures and d2 icons are not fetched until the writer allows them for the document (${lang})`, { lang, files, open: "trip.md" }, async (app) => {
    const { page } = app;
    site.hits.length = 0;
    // The page itself never reaches the other site, allowed or not.
    const pageRequests = [];
    page.on("request", (r) => {
      if (r.url().startsWith(site.origin)) pageRequests.push(r.url());
    });
    await ui.documentOpen(page, "trip.md");
    const violations = await watchViolations(page);
    // The section's preview beside the outline holds the picture back as well.
    await ui.keys(page, "j");
    await page.locator(".cm-md-image .cm-web-blocked", { hasText: blocked }).first().waitFor();
    await ui.keys(page, "Enter");
    await ui.writing(page);
    await ui.placeCursor(page, 0);
    await page.locator(".writing .cm-md-image .cm-web-blocked", { hasText: blocked }).waitFor();
    await page.locator(".writing .cm-diagram-d2 svg").first().waitFor();
    await page.locator(".writing .cm-diagram-d2 .cm-web-blocked").waitFor();
    assert.equal(await page.locator(".writing .cm-diagram-d2 svg image[href^='http']").count(), 0);
    await ui.screenshot(page, `policy-web-held-${lang}`);
    assert.deepEqual(site.hits, [], "nothing fetched before the writer allows it");

    // The back end refuses too: the page's word alone does not fetch.
    await assert.rejects(app.ipc("doc_remote_image", { url: `${site.origin}/harbour.png` }), /not allowed for this document/);
    assert.deepEqual(site.hits, []);

    await page.locator(".writing .cm-md-image .cm-web-allow", { hasText: allow }).click();
    await page.waitForFunction(() => {
      const img = document.querySelector(".writing .cm-md-image img");
      return img instanceof HTMLImageElement && img.complete && img.naturalWidth === 120 && img.src.startsWith("data:image/png");
    });
    await page.waitForFunction(() => document.querySelector(".writing .cm-diagram-d2 svg image")?.getAttribute("href")?.startsWith("data:image/svg+xml"));
    assert.equal(await page.locator(".writing .cm-web-blocked").count(), 0);
    await ui.screenshot(page, `policy-web-allowed-${lang}`);
    assert.deepEqual([...new Set(site.hits)].sort(), ["/boat.svg", "/harbour.png"]);
    assert.deepEqual(pageRequests, []);
    assert.deepEqual(await violations(), []);

    // The choice is the back end's, kept outside the document's sidecar, and holds for the next opening.
    const kept = JSON.parse(readFileSync(join(app.root, "config/plumeo/remote-images.json"), "utf8"));
    assert.deepEqual(kept, { allowed: [app.path("trip.md")] });
    if (lang === "en-US") {
      await page.reload();
      await ui.openFromStart(page, "trip.md");
      await ui.keys(page, "j", "Enter");
      await ui.writing(page);
      await page.waitForFunction(() => document.querySelector(".writing .cm-md-image img")?.src.startsWith("data:image/png"));
      assert.equal(await page.locator(".writing .cm-web-blocked").count(), 0);
      assert.deepEqual(pageRequests, []);
      // The palette command withdraws the permission again.
      await ui.command(page, "wp");
      await ui.notice(page, "Web pictures in this document: not loaded");
      await page.locator(".writing .cm-md-image .cm-web-blocked").waitFor();
      await page.locator(".writing .cm-diagram-d2 .cm-web-blocked").waitFor();
      assert.deepEqual(JSON.parse(readFileSync(join(app.root, "config/plumeo/remote-images.json"), "utf8")), { allowed: [] });
    }
    assert.deepEqual(app.errors, []);
  });
}
