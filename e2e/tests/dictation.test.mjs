// Dictation from the companion application (a fake posting to the local API
// with the token from api.json): an idea lands in the inbox and the file; a
// cursor injection lands at the cursor and its ledger row goes with the
// save; a claim whose process dies before the save is rescued at the next
// start's open.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { REPO, WAIT_MS, scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = "# Claim\n\nOld text.\n\n# Objection\n\nBut walls fall.\n";
const FAKE_VOKKO = join(REPO, "tests/fake_vokko");
const run = promisify(execFile);

/** The companion posts one injection; its status and answer. */
async function vokko(app, ...args) {
  const { stdout } = await run(FAKE_VOKKO, args, { env: { ...process.env, XDG_CONFIG_HOME: join(app.root, "config") } });
  const [status, body] = stdout.split("\n");
  return { status: Number(status), body: JSON.parse(body) };
}

const ledgerPath = (app) => join(app.root, "config/plumeo/pending-injects.jsonl");
const ledgerRows = (app) =>
  existsSync(ledgerPath(app)) ? readFileSync(ledgerPath(app), "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l)) : [];

scenario("a dictated idea lands in the inbox and in the file, and the outline shows it", { files: { "essay.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "essay.md");
  const answer = await vokko(app, "inbox", "A dictated idea", "dictated_self");
  assert.equal(answer.status, 200);
  assert.equal(answer.body.ok, true);
  assert.match(app.read("essay.md"), new RegExp(`A dictated idea <!-- vx:${answer.body.spark_id}`));
  await ui.until(async () => (await ui.rowTitles(page)).some((t) => t.includes("A dictated idea")), true, "the idea in the outline");
  assert.deepEqual(app.errors, []);
});

scenario("a cursor injection lands at the cursor, is saved, and leaves no ledger row", { files: { "essay.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "essay.md");
  await ui.keys(page, "Enter");
  await ui.writing(page);
  await ui.placeCursor(page, "\nOld text.".length);
  const answer = await vokko(app, "cursor", " Spoken words.");
  assert.deepEqual(answer, { status: 200, body: { ok: true } });
  assert.equal(await ui.editorText(page), "\nOld text. Spoken words.\n\n");
  await ui.until(() => /Old text\. Spoken words\./.test(app.read("essay.md")), true, "the spoken words on disk");
  await ui.until(() => ledgerRows(app).length, 0, "the ledger after the save");
  assert.deepEqual(app.errors, []);
});

/** Another `plumeo serve` on the same folders; its port (the fixed token is not needed here). */
function serveAgain(app) {
  const child = spawn(join(REPO, "build/plumeo"), ["serve", "--port", "0"], {
    env: {
      PATH: process.env.PATH ?? "/usr/bin:/bin",
      HOME: app.home,
      XDG_CONFIG_HOME: join(app.root, "config"),
      XDG_DATA_HOME: join(app.root, "data"),
      PLUMEO_TOKEN: "e2e-second-run-0123456789abcdefghij",
      LANG: "C.UTF-8",
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  child.stderr.resume();
  const port = new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (d) => {
      text += String(d);
      const m = /127\.0\.0\.1:(\d+)\//.exec(text);
      if (m) resolve(m[1]);
    });
    child.once("exit", () => reject(new Error("the second run ended before serving")));
    setTimeout(() => reject(new Error("the second run printed no address")), WAIT_MS).unref();
  });
  return { child, port };
}

scenario("a claim whose process dies before the save is rescued into the inbox at the next start", { files: { "essay.md": ESSAY } }, async (app) => {
  // No window listens: the test claims the injection the way the page would.
  await app.page.goto("about:blank");
  const pending = vokko(app, "cursor", "Words before the crash", "dictated-self", "question");
  await ui.until(async () => (await app.ipc("inject_ack", { ticket: "0", ok: true })) || ledgerRows(app).length > 0, true, "the claim");
  assert.deepEqual(await pending, { status: 200, body: { ok: true } });
  const [row] = ledgerRows(app);
  assert.equal(row.text, "Words before the crash");
  process.kill(Number(row.run.split("-")[0]), "SIGKILL");

  const second = serveAgain(app);
  try {
    const port = await second.port;
    const res = await fetch(`http://127.0.0.1:${port}/ipc/doc_open`, {
      method: "POST",
      headers: { Authorization: "Bearer e2e-second-run-0123456789abcdefghij", "Content-Type": "application/json" },
      body: JSON.stringify({ path: app.path("essay.md") }),
    });
    const snapshot = (await res.json()).ok;
    assert.ok(JSON.stringify(snapshot).includes("Words before the crash"), "the rescued text in the opened document");
    assert.match(app.read("essay.md"), /？Words before the crash <!-- vx:/);
    assert.equal(existsSync(ledgerPath(app)), false);
  } finally {
    const ended = new Promise((done) => second.child.once("exit", done));
    second.child.kill("SIGTERM");
    await ended;
  }
});
