// Every keystroke lands, whatever happens to the back end or the tab: a
// second tab takes the document only once the first has sent and saved
// everything; a restart or a crash of the server leaves the tab writing
// (it says the back end is gone, keeps the text, reopens and resends); a
// crashed tab's unsent text comes back from local storage.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = "# Claim\n\nOld text.\n\n# Objection\n\nBut walls fall.\n";
const WITH_ESSAY = { files: { "essay.md": ESSAY } };

/** Opens the essay's first section for writing, the cursor after its text. */
async function writeInClaim(page, chooser = "Open document") {
  await ui.startPage(page);
  await ui.keys(page, "o");
  await ui.dialog(page, chooser).locator(".option", { hasText: "essay.md" }).click();
  await ui.documentOpen(page, "essay.md");
  await ui.keys(page, "Enter");
  await ui.writing(page);
  await ui.placeCursor(page, "\nOld text.".length);
}

const onDisk = (app, words) => ui.until(() => app.read("essay.md").includes(words), true, `"${words}" on disk`);

/**
 * Types `words`, lets the server take them, and kills it before it saves
 * them: the save on its way meets the dead server. Answers the moment of the kill.
 */
async function killBeforeTheSave(app, words) {
  const { page } = app;
  const saves = [];
  await page.route("**/ipc/doc_save", (route) => void saves.push(route));
  const taken = page.waitForResponse("**/ipc/node_set_body");
  await page.keyboard.type(words);
  await taken;
  await app.stopServer("SIGKILL");
  const killed = Date.now();
  await page.unroute("**/ipc/doc_save");
  for (const route of saves) await route.abort("connectionrefused");
  return killed;
}

function bundles(app) {
  const folder = app.path("essay.vx/discarded");
  return readdirSync(folder).filter((n) => n.endsWith(".md")).map((n) => readFileSync(join(folder, n), "utf8"));
}

scenario("a second tab takes the document after the first sent everything; the first can take it back", WITH_ESSAY, async (app) => {
  const a = app.page;
  await writeInClaim(a);
  await a.keyboard.type(" Typed in tab A.");
  const b = await app.context.newPage();
  await b.goto(app.url);
  await ui.openFromStart(b, "essay.md");
  // A was asked first: what it held is in the file and in B's copy.
  const moved = ui.dialog(a, "This document is now open in another tab");
  await moved.waitFor();
  assert.match(app.read("essay.md"), /Old text\. Typed in tab A\./);
  await ui.screenshot(a, "connection-moved-en");

  // Taking it back moves it the other way, and A writes on.
  await a.bringToFront();
  await ui.keys(a, "t");
  await ui.dialog(b, "This document is now open in another tab").waitFor();
  await ui.documentOpen(a, "essay.md");
  await ui.keys(a, "Enter");
  await ui.writing(a);
  const text = await ui.editorText(a);
  await ui.placeCursor(a, text.indexOf("Typed in tab A.") + "Typed in tab A.".length);
  await a.keyboard.type(" And again in A.");
  await onDisk(app, "Typed in tab A. And again in A.");
  assert.deepEqual(app.errors, []);
});

scenario("text the back end refuses as belonging to a document opened elsewhere is kept in a recovery file", WITH_ESSAY, async (app) => {
  const { page } = app;
  await writeInClaim(page);
  await ui.saveState(page, "saved");
  // Another client opens the file without asking this page (no hand-over):
  // the page's next write meets a new epoch.
  await app.ipc("doc_open", { path: app.path("essay.md") });
  await page.keyboard.type(" Words for a document gone stale.");
  await ui.notice(page, "it is kept in a recovery file");
  assert.equal(bundles(app).filter((t) => t.includes("Old text. Words for a document gone stale.")).length, 1);
});

scenario("after a restart of the server the tab reopens the document and sends what it owes", WITH_ESSAY, async (app) => {
  const { page } = app;
  await writeInClaim(page);
  await page.keyboard.type(" Before the restart.");
  await onDisk(app, "Before the restart.");
  await app.stopServer("SIGTERM");
  await page.locator("header.topbar .chip.link-down").waitFor();
  // The quit's full save took the keyboard from the editor: the writer clicks back into the text.
  const text = await ui.editorText(page);
  await ui.placeCursor(page, text.indexOf("Before the restart.") + "Before the restart.".length);
  await page.keyboard.type(" While it was away.");
  await app.startServer();
  await ui.notice(page, "Back end reconnected");
  await onDisk(app, "Before the restart. While it was away.");
  await page.keyboard.type(" After it came back.");
  await onDisk(app, "While it was away. After it came back.");
  assert.equal(await page.locator("header.topbar .chip.link-down").count(), 0);
});

scenario("a killed server: the page says so at once, keeps typing, and the words land once it is back", { ...WITH_ESSAY, lang: "zh-CN" }, async (app) => {
  const { page } = app;
  await writeInClaim(page, "打开文档");
  const gone = await killBeforeTheSave(app, " 死前");
  await ui.notice(page, "羽笔的后端断开了");
  assert.ok(Date.now() - gone < 5000, `the page noticed after ${Date.now() - gone} ms`);
  await page.keyboard.type("打的字，断开时也在打。");
  await ui.saveState(page, "failed");
  await ui.screenshot(page, "connection-down-zh");
  await app.startServer();
  await onDisk(app, "Old text. 死前打的字，断开时也在打。");
});

scenario("a crashed tab's unsent text is sent by the next page that opens the document", WITH_ESSAY, async (app) => {
  const { page } = app;
  await writeInClaim(page);
  // The write never reaches the back end before the tab dies.
  await page.route("**/ipc/node_set_body", () => {});
  await page.keyboard.type(" Typed just before the crash.");
  await page.waitForRequest("**/ipc/node_set_body");
  const cdp = await app.context.newCDPSession(page);
  const crashed = page.waitForEvent("crash");
  // The crash never answers the call that causes it.
  void cdp.send("Page.crash").catch(() => {});
  await crashed;
  assert.doesNotMatch(app.read("essay.md"), /before the crash/);

  const again = await app.context.newPage();
  await again.goto(app.url);
  await ui.openFromStart(again, "essay.md");
  await onDisk(app, "Old text. Typed just before the crash.");
});

scenario("words the server took but died before saving land once it is back, with nothing typed after", WITH_ESSAY, async (app) => {
  const { page } = app;
  await writeInClaim(page);
  await killBeforeTheSave(app, " Taken, never saved.");
  await page.locator("header.topbar .chip.link-down").waitFor();
  await app.startServer();
  await onDisk(app, "Old text. Taken, never saved.");
  assert.match(await ui.editorText(page), /Old text\. Taken, never saved\./);
});
