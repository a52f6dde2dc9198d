// The settings that matter follow the writer to another address: local
// storage belongs to one origin, so the back end keeps them too.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

/** A port nobody listens on now. */
function freePort() {
  return new Promise((done, fail) => {
    const s = createServer();
    s.once("error", fail);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => done(port));
    });
  });
}

const kept = (app) => {
  try {
    return JSON.parse(readFileSync(join(app.root, "config/plumeo/page-settings.json"), "utf8"));
  } catch {
    return {};
  }
};

scenario("the language and the recent documents reach a fresh browser at another port", { files: { "essay.md": "# Claim\n\nText.\n" } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "essay.md");
  await ui.saveState(page, "saved");
  await ui.command(page, "cd");
  await ui.startPage(page);
  await ui.command(page, "ln");
  await (await ui.startPage(page)).getByText("打开文档").waitFor();
  await ui.until(() => kept(app)["plumeo:lang"], "zh", "the language in page-settings.json");
  assert.equal(kept(app)["plumeo:unsent:" + app.path("essay.md")], undefined);

  await app.stopServer();
  const port = await freePort();
  const address = await app.startServer(port);
  assert.equal(new URL(address).port, String(port));
  const fresh = await app.freshPage(address);
  const start = await ui.startPage(fresh);
  await start.getByText("打开文档").waitFor();
  await start.getByRole("button", { name: /essay\.md/ }).first().waitFor();
  assert.equal(await fresh.title(), "羽笔");
  await ui.screenshot(fresh, "kept-settings-elsewhere");
  assert.deepEqual(app.errors, []);
});
