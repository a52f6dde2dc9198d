// Another program changes the open file: with nothing pending the page takes
// the disk version quietly; with work pending the writer chooses, and neither
// choice loses a version.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = "# On walls\n\nWalls keep things in.\n\n## Why\n\nBecause the field is open.\n";
const OURS = ["on-walls", "  On walls", "    Why", "    Reply"];
const OUTSIDE = "# On walls\n\nWalls keep things in.\n\n## Written elsewhere\n\nAnother program wrote this.\n";


const WITH_ESSAY = { files: { "on-walls.md": ESSAY } };

async function openEssay(app) {
  const { page } = app;
  await ui.startPage(page);
  await ui.keys(page, "o");
  // A change made before the file is watched would go unseen; the page asks for the watch right after opening.
  const watching = page.waitForResponse((res) => res.url().endsWith("/ipc/watch_document"));
  await ui.dialog(page, "Open document").getByRole("button", { name: "on-walls.md" }).click();
  await ui.documentOpen(page, "on-walls.md");
  await ui.saveState(page, "saved");
  await watching;
  return page;
}

/**
 * Leaves a change of ours pending: a new node whose save is held in the
 * network layer (as a slow disk would hold it), so the save mark reads
 * "saving" when the file changes outside. The writing editor is not built
 * yet; a structural edit is the work the page can have pending today.
 * Returns a function that lets the held saves through and waits for the
 * back end's answers.
 */
async function pendingEdit(page) {
  const held = [];
  await page.route("**/ipc/doc_save", (route) => held.push(route));
  await ui.until(() => ui.focusedRow(page).innerText(), "On walls", "the focused row");
  await ui.keys(page, "n");
  await ui.answerPrompt(page, "Reply");
  await ui.outlineIs(page, OURS);
  await ui.saveState(page, "saving");
  return async () => {
    const answers = held.map((route) => page.waitForResponse((res) => res.request() === route.request()));
    for (const route of held) await route.continue();
    await page.unroute("**/ipc/doc_save");
    for (const answer of answers) await answer;
  };
}

async function conflictChooser(page) {
  const chooser = ui.dialog(page, "The file changed outside Plumeo");
  await chooser.waitFor();
  return chooser;
}

/** The text as another program wrote it: the ids Plumeo gives headings on its next save taken out. */
function withoutIds(text) {
  return text.replace(/ <!-- vx:[^>]*-->/g, "");
}

function discarded(app) {
  const folder = app.path("on-walls.vx/discarded");
  return readdirSync(folder).map((name) => readFileSync(join(folder, name), "utf8"));
}

scenario("a clean document takes the disk version silently, with a notice", WITH_ESSAY, async (app) => {
  const page = await openEssay(app);
  app.write("on-walls.md", OUTSIDE);
  await ui.outlineIs(page, ["on-walls", "  On walls", "    Written elsewhere"]);
  await ui.notice(page, "Took the version on disk");
  await ui.saveState(page, "saved");
  assert.equal(await ui.dialog(page, "The file changed outside Plumeo").count(), 0);
  assert.deepEqual(ui.headings(app.read("on-walls.md")), ["# On walls", "## Written elsewhere"]);
  assert.deepEqual(app.errors, []);
});

scenario("with work pending, keeping our edits writes our version over the outside one", WITH_ESSAY, async (app) => {
  const page = await openEssay(app);
  const release = await pendingEdit(page);
  app.write("on-walls.md", OUTSIDE);
  const chooser = await conflictChooser(page);
  await ui.screenshot(page, "conflict");
  // The held save now reaches a back end that holds the document: it must not land.
  await release();
  assert.equal(withoutIds(app.read("on-walls.md")), OUTSIDE);
  // Escape cannot dismiss it: the writer has to choose.
  await ui.keys(page, "Escape");
  await ui.notice(page, "This cannot be cancelled");
  await chooser.locator(".option.on", { hasText: "Keep my edits" }).waitFor();

  await ui.keys(page, "k");
  await chooser.waitFor({ state: "detached" });
  await ui.saveState(page, "saved");
  await ui.until(() => ui.headings(app.read("on-walls.md")), ["# On walls", "## Why", "## Reply"], "the headings on disk");
  await ui.outlineIs(page, OURS);
  assert.deepEqual(app.errors, []);
});

scenario("with work pending, reloading takes the disk version and keeps ours in the discarded folder", WITH_ESSAY, async (app) => {
  const page = await openEssay(app);
  const release = await pendingEdit(page);
  app.write("on-walls.md", OUTSIDE);
  const chooser = await conflictChooser(page);
  await release();

  await ui.keys(page, "r");
  await chooser.waitFor({ state: "detached" });
  await ui.outlineIs(page, ["on-walls", "  On walls", "    Written elsewhere"]);
  await ui.saveState(page, "saved");
  assert.equal(withoutIds(app.read("on-walls.md")), OUTSIDE);
  const kept = discarded(app).filter((text) => ui.headings(text).includes("## Reply"));
  assert.equal(kept.length, 1, "our version is kept once beside the document");
  assert.deepEqual(ui.headings(kept[0]), ["# On walls", "## Why", "## Reply"]);
  assert.deepEqual(app.errors, []);
});
