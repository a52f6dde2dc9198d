// Files dropped on a section in browser mode: the page cannot learn their
// paths, so it uploads their bytes; they become materials of the section
// under the pointer, beside the document.
import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = "# On walls\n\nWalls keep things in.\n\n## Why\n\nBecause the field is open.\n";

/** Drags files over a page element (drop: false) or drops them there, as a file manager would. */
function dragFiles(page, selector, files, drop) {
  return page.locator(selector).evaluate((el, [list, dropping]) => {
    const data = new DataTransfer();
    for (const f of list) data.items.add(new File([new Uint8Array(f.size).fill(7)], f.name, { type: f.type }));
    const fire = (type) => el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }));
    if (!dropping) {
      fire("dragenter");
      fire("dragover");
    } else {
      fire("drop");
    }
  }, [files, drop]);
}

scenario("two files dropped on a section become its materials, with their types and sizes", { files: { "on-walls.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "on-walls.md");
  const row = '.outline .row[data-node-id]:has-text("Why")';
  await page.locator(row).waitFor();
  const why = await page.locator(row).getAttribute("data-node-id");

  const files = [
    { name: "figure.PNG", type: "image/png", size: 70_000 },
    { name: "interview.m4a", type: "audio/mp4", size: 1234 },
  ];
  // While dragged, the window shows its frame and the row under the pointer is marked.
  await dragFiles(page, row, files, false);
  await page.locator(".app.dropping").waitFor();
  await page.locator(`${row}.drop-target`).waitFor();
  await ui.screenshot(page, "materials-drop-look");
  await dragFiles(page, row, files, true);
  await ui.notice(page, "Imported 2 file(s) → “Why”");
  await page.locator(".app.dropping").waitFor({ state: "detached" });

  const listed = await app.ipc("material_list");
  const seen = listed.map((m) => [m.title, m.kind, m.anchor, m.mime, m.bytes]).sort();
  assert.deepEqual(seen, [
    ["figure.PNG", "file", why, "image/png", 70_000],
    ["interview.m4a", "file", why, "audio/mp4", 1234],
  ]);
  const blobs = readdirSync(app.path("on-walls.vx/materials/blobs")).sort();
  assert.deepEqual(blobs, listed.map((m) => m.blobPath.split("/").pop()).sort());
  assert.ok(ui.journal(app, "on-walls.md").some((e) => e.ev === "material-collect" && e.kind === "file" && e.bytes === 1234));

  // The upload route asks for the token like every command.
  const port = new URL(page.url()).port;
  const res = await fetch(`http://127.0.0.1:${port}/ipc/shell_material_upload?anchor=${why}&name=a.txt`, { method: "POST", body: "x" });
  assert.equal(res.status, 401);
  assert.equal((await app.ipc("material_list")).length, 2);
  assert.deepEqual(app.errors, []);
});
