// `plumeo serve FILE`: the page opens FILE as it loads (a relative path is
// the working folder's), and a file that cannot be opened gets the notice of
// a failed open instead of a silent start page.
import assert from "node:assert/strict";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = "# On walls\n\nWalls keep things in.\n\n## Why\n\nBecause the field is open.\n";

scenario("plumeo serve FILE opens the file as the page loads", { files: { "essays/on-walls.md": ESSAY }, open: "essays/on-walls.md" }, async (app) => {
  const { page } = app;
  await ui.documentOpen(page, "on-walls.md");
  assert.deepEqual(await ui.rowTitles(page), ["on-walls", "On walls", "Why"]);
  await ui.saveState(page, "saved");
  // Taken once: a reload of the page does not open it a second time behind the writer's back.
  assert.equal(await app.ipc("shell_take_open_file"), null);
  assert.deepEqual(app.errors, []);
});

scenario("plumeo serve with a file that is not there shows why on the start page", { open: "gone.md" }, async (app) => {
  const { page } = app;
  await ui.startPage(page);
  await ui.notice(page, "Failed to open: ");
  const text = await page.locator(".notice-area .notice").first().innerText();
  assert.match(text, /gone\.md/);
});

scenario("plumeo with several files and no display opens the first in browser mode and names the others",
  { files: { "a.md": "# A\n\nFirst.\n", "b.md": "# B\n", "c.md": "# C\n" }, args: ["a.md", "b.md", "c.md"] }, async (app) => {
    const { page } = app;
    await ui.documentOpen(page, "a.md");
    await ui.notice(page, "One document at a time: opened a.md; not opened: b.md, c.md");
    const log = app.log.join("");
    assert.match(log, /no display \(neither DISPLAY nor WAYLAND_DISPLAY is set\): starting browser mode/);
    assert.match(log, /opening \S+\/a\.md; not opened: \S+\/b\.md, \S+\/c\.md/);
    assert.deepEqual(await app.ipc("shell_take_not_opened"), []);
  });
