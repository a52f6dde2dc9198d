// The discussion reader as the writer sees it, against the fake `claude`
// (tests/fake_claude): a program that is not logged in is told as the cause
// and the fix, in the interface language, and nothing it says is kept; the
// sources of a research answer show while the discussion is open; arming the
// distill box keeps the last turn in view.
import assert from "node:assert/strict";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after } from "node:test";
import { REPO, scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const FAKE = join(REPO, "tests/fake_claude");
const ESSAY = "# Walls\n\nWalls keep things in.\n\n## Why\n\nBecause the field is open.\n";
const panel = ".side-panel";
const row = (title) => `.outline .row[data-node-id]:has(.title > span:text-is("${title}"))`;

// The fake as the real program behaves without credentials, found on PATH under the name "claude".
const loggedOut = mkdtempSync(join(tmpdir(), "plumeo-logged-out-"));
writeFileSync(join(loggedOut, "claude"), `#!/bin/sh\nFAKE_CLAUDE_LOGGED_OUT=1 exec ${join(FAKE, "claude")} "$@"\n`);
chmodSync(join(loggedOut, "claude"), 0o755);
after(() => rmSync(loggedOut, { recursive: true, force: true }));

async function startTalk(page, command, lang = "en-US") {
  if (lang === "en-US") await ui.openFromStart(page, "walls.md");
  else {
    await ui.startPage(page);
    await ui.keys(page, "o");
    await ui.dialog(page, "打开文档").locator(".option", { hasText: "walls.md" }).click();
    await ui.documentOpen(page, "walls.md");
  }
  await page.locator(row("Why")).click();
  await ui.command(page, command);
  const input = page.locator(`${panel} .talk-input textarea`);
  await input.waitFor();
  await page.locator(`${panel} .panel-head .chip.discussion.live`).waitFor();
  return input;
}

const NOT_LOGGED_IN = {
  "zh-CN": "claude 还没有登录：在终端里运行 claude，按提示登录后再试",
  "en-US": "claude is not logged in: run claude in a terminal, log in as it asks, then try again",
};

for (const [lang, sentence] of Object.entries(NOT_LOGGED_IN)) {
  scenario(`(${lang}) a claude that is not logged in: one sentence in the discussion, nothing of it kept`, { files: { "walls.md": ESSAY }, lang, path: [loggedOut] }, async (app) => {
    const { page } = app;
    const input = await startTalk(page, "dc", lang);
    await input.fill("Is the wall needed?");
    await input.press("Enter");
    const problem = page.locator(`${panel} .reader.discussion .talk-problem`);
    await problem.waitFor();
    assert.equal(await problem.textContent(), sentence);
    const reader = await page.locator(`${panel} .reader.discussion`).textContent();
    assert.match(reader, /Is the wall needed\?/);
    assert.doesNotMatch(reader, /Not logged in/);
    assert.equal(await page.locator(".notice", { hasText: /Not logged in|讨论进程退出|process exited/ }).count(), 0);
    await ui.screenshot(page, `discussion-not-logged-in-${lang}`);

    const [meta] = await app.ipc("material_list");
    const file = await app.ipc("discussion_get", { id: meta.id });
    assert.deepEqual(file.turns.map((turn) => [turn.role, turn.text]), [["user", "Is the wall needed?"]]);
    assert.equal(file.summary, null);

    // The next line clears it; the answer is the same failure, said once.
    await input.fill("Still?");
    await input.press("Enter");
    await page.locator(`${panel} .reader.discussion`, { hasText: "Still?" }).waitFor();
    await problem.waitFor();
    assert.equal(await page.locator(`${panel} .talk-problem`).count(), 1);
    assert.deepEqual(app.errors, []);
  });
}

scenario("a research answer's sources show in the open reader, with their keep button", { files: { "walls.md": ESSAY }, path: [FAKE] }, async (app) => {
  const { page } = app;
  const input = await startTalk(page, "re");
  await input.fill("Who built the first wall?");
  await input.press("Enter");
  const source = page.locator(`${panel} .reader.discussion .sources li`, { hasText: "https://example.org/fetched" });
  await source.waitFor();
  await source.locator("button").click();
  await ui.until(async () => (await app.ipc("material_list")).some((m) => m.kind === "link" && m.url === "https://example.org/fetched"), true, "the kept source");
  assert.deepEqual(app.errors, []);
});

scenario("arming the distill box keeps the transcript's last turn in view", { files: { "walls.md": ESSAY }, path: [FAKE] }, async (app) => {
  const { page } = app;
  await page.setViewportSize({ width: 1100, height: 560 });
  const input = await startTalk(page, "dc");
  for (let i = 1; i <= 5; i++) {
    const line = `Point ${i}: ${"the wall answers the open field, ".repeat(6)}`.trim();
    await input.fill(line);
    await input.press("Enter");
    await page.locator(`${panel} .reader.discussion`, { hasText: `You said: Point ${i}:` }).waitFor();
    await page.locator(`${panel} .talk-status.busy`).waitFor({ state: "detached" });
  }
  const body = page.locator(`${panel} .panel-body`);
  assert.ok(await body.evaluate((el) => el.scrollHeight > el.clientHeight + 100), "the transcript overflows its box");

  await page.locator(`${panel} .talk-input .distill`).click();
  await page.locator(`${panel} .talk-input.distilling`).waitFor();
  // The end of the last answer is inside the visible part of the transcript, above the box.
  await ui.until(() => body.evaluate((el) => {
    const lines = [...el.querySelectorAll(".cm-line")].filter((l) => l.textContent.includes("You said: Point 5:"));
    const last = lines.at(-1);
    if (!last) return "no last turn";
    const box = el.getBoundingClientRect();
    const seen = last.getBoundingClientRect();
    return seen.bottom <= box.bottom + 1 && seen.top >= box.top - 1 ? "visible" : `hidden (${seen.bottom} > ${box.bottom})`;
  }), "visible", "the last turn above the distill box");
  await ui.screenshot(page, "discussion-distill-armed");
  assert.deepEqual(app.errors, []);
});
