// A discussion in browser mode with the fake `claude` (tests/fake_claude) on
// PATH: started on a section, fed, streamed to the page's event stream,
// resumed after its process ended, closed with a summary and deleted, with
// no assistant process left behind.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { REPO, scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = "# On walls\n\nWalls keep things in.\n\n## Why\n\nBecause the field is open.\n";
const FAKE = join(REPO, "tests/fake_claude");

/** The page listens to the back end's event stream and keeps every discussion event. */
function listen(page) {
  return page.evaluate(() => new Promise((ready) => {
    const token = sessionStorage.getItem("plumeo:token");
    const source = new EventSource(`/events?token=${encodeURIComponent(token)}`);
    window.discussionEvents = [];
    source.addEventListener("discussion-event", (e) => window.discussionEvents.push(JSON.parse(e.data)));
    source.onopen = () => ready();
  }));
}

/** Waits until the page has seen a discussion event like `want` (every key of it equal); returns it. */
async function seen(page, want) {
  await page.waitForFunction((w) => window.discussionEvents.some((e) => Object.entries(w).every(([k, v]) => e[k] === v)), want);
  return page.evaluate((w) => window.discussionEvents.find((e) => Object.entries(w).every(([k, v]) => e[k] === v)), want);
}

/** Assistant processes still running or unreaped (the fake runs as python). */
function assistants() {
  const ps = execFileSync("ps", ["-eo", "stat=,args="], { encoding: "utf8" });
  return ps.split("\n").filter((l) => l.includes("fake_claude/claude") || /^Z.*claude/.test(l.trim()));
}

scenario("a discussion streams to the page, resumes after its process ended, closes with a summary and is deleted", { files: { "on-walls.md": ESSAY }, path: [FAKE] }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "on-walls.md");
  const row = '.outline .row[data-node-id]:has-text("Why")';
  const why = await page.locator(row).getAttribute("data-node-id");
  await listen(page);

  const meta = await app.ipc("discussion_spawn", { anchor: why, mode: "chat" });
  assert.equal(meta.live, true);
  assert.equal(meta.anchorTitle, "Why");
  const { id } = meta;
  await seen(page, { id, kind: "init" });
  assert.equal(await app.ipc("discussion_send", { id, text: "Is the wall needed?" }), null);
  await seen(page, { id, kind: "turn", text: "You said: Is the wall needed?" });
  const deltas = await page.evaluate(() => window.discussionEvents.filter((e) => e.kind === "delta").map((e) => e.text).join(""));
  assert.equal(deltas, "You said: Is the wall needed? ");

  // The process ends by itself; the discussion is resumed on its session.
  await app.ipc("discussion_send", { id, text: "fake: exit now" });
  assert.deepEqual(await seen(page, { id, kind: "exit" }), { id, kind: "exit", code: 0, stderr: "" });
  assert.equal((await app.ipc("discussion_list"))[0].live, false);
  assert.equal((await app.ipc("discussion_resume", { id })).live, true);
  await app.ipc("discussion_send", { id, text: "Still there?" });
  await seen(page, { id, kind: "turn", text: "You said: Still there?" });

  await app.ipc("discussion_distill", { id });
  assert.equal((await seen(page, { id, kind: "closed" })).state, "distilled");
  await app.ipc("discussion_close", { id });
  const file = await app.ipc("discussion_get", { id });
  assert.equal(file.summary, "- The claim holds.\nSources: https://example.org/summary");
  assert.deepEqual(file.turns.map((t) => t.text), ["Is the wall needed?", "You said: Is the wall needed?", "fake: exit now", "Still there?", "You said: Still there?"]);
  const rows = await app.ipc("material_list");
  assert.deepEqual(rows.map((r) => [r.kind, r.title, r.detail, r.live]), [["discussion", "Is the wall needed?", "- The claim holds.", false]]);
  assert.deepEqual(ui.journal(app, "on-walls.md").filter((e) => e.ev.startsWith("discuss-")).map((e) => e.ev), ["discuss-spawn", "discuss-resume", "discuss-distilled"]);

  assert.equal(await app.ipc("discussion_delete", { id }), null);
  assert.equal(existsSync(app.path(`on-walls.vx/discussions/${id}.json`)), false);
  assert.deepEqual(await app.ipc("material_list"), []);
  assert.deepEqual(assistants(), []);
  assert.deepEqual(app.errors, []);
});

scenario("without the claude program a discussion answers why and writes nothing", { files: { "on-walls.md": ESSAY } }, async (app) => {
  await ui.openFromStart(app.page, "on-walls.md");
  await assert.rejects(app.ipc("discussion_spawn", { anchor: "root", mode: "reverse-outline" }), /claude CLI not found/);
  assert.deepEqual(await app.ipc("discussion_list"), []);
});
