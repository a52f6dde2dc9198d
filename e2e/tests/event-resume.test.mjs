// The page's event stream when the server pushes it out (beyond its cap on
// streams): the browser reconnects by itself with the last id it saw, and
// the server sends what came meanwhile, so an idea dictated in that second
// still reaches the outline.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { connect } from "node:net";
import { join } from "node:path";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = "# Claim\n\nOld text.\n";
const MAX_STREAMS = 256; // src/shell/serve/event_stream.h

/** One more event stream, open once the server has greeted it. */
function openStream(port, token) {
  return new Promise((resolve, reject) => {
    const socket = connect(Number(port), "127.0.0.1", () =>
      socket.write(`GET /events?token=${token} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`),
    );
    socket.once("data", () => resolve(socket));
    socket.once("error", reject);
  });
}

scenario("an idea dictated while the page's event stream was pushed out still reaches the outline", { files: { "essay.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "essay.md");
  const port = new URL(page.url()).port;
  const token = await page.evaluate(() => sessionStorage.getItem("plumeo:token"));
  // The page's stream is the oldest: the last of these closes it.
  const streams = [];
  for (let i = 0; i < MAX_STREAMS; i++) streams.push(await openStream(port, token));
  const api = JSON.parse(readFileSync(join(app.root, "config/plumeo/api.json"), "utf8"));
  const res = await fetch(`http://127.0.0.1:${api.port}/inject`, {
    method: "POST",
    headers: { Authorization: `Bearer ${api.token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ text: "An idea while away", target: "inbox" }),
  });
  assert.equal(res.status, 200);
  await ui.until(async () => (await ui.rowTitles(page)).some((t) => t.includes("An idea while away")), true, "the idea in the outline");
  for (const s of streams) s.destroy();
  assert.deepEqual(app.errors, []);
});
