// Discussions with an OpenAI-compatible service (tests/fake_openai/server.py)
// instead of the claude program: set up and tested in the panel's assistant
// settings, then a chat streamed, stored and distilled from the page; a
// service that refuses the key is said in the interface language, and
// nothing of the failure is kept.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before } from "node:test";
import { REPO, scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = "# Walls\n\nWalls keep things in.\n\n## Why\n\nBecause the field is open.\n";
const KEY = "sk-e2e-0c0ffee";
const panel = ".side-panel";
const row = (title) => `.outline .row[data-node-id]:has(.title > span:text-is("${title}"))`;

const scratch = mkdtempSync(join(tmpdir(), "plumeo-service-"));
const serviceLog = join(scratch, "requests.jsonl");
let service;
let port;
before(async () => {
  service = spawn("python3", [join(REPO, "tests/fake_openai/server.py"), serviceLog], { stdio: ["ignore", "pipe", "inherit"] });
  port = await new Promise((ready, fail) => {
    service.stdout.once("data", (d) => ready(String(d).trim()));
    service.once("exit", () => fail(new Error("the fake service ended")));
  });
});
after(() => {
  service?.kill();
  rmSync(scratch, { recursive: true, force: true });
});

/** The key in its own 0600 file in the configuration folder, as a writer keeps it. */
function keyFile(app) {
  mkdirSync(join(app.root, "config/plumeo"), { recursive: true });
  const path = join(app.root, "config/plumeo/key");
  writeFileSync(path, `${KEY}\n`);
  chmodSync(path, 0o600);
}

function requests() {
  return readFileSync(serviceLog, "utf8").trim().split("\n").map((l) => JSON.parse(l));
}

scenario("the assistant settings are filled in, tested and saved in the panel; a chat then streams from the service and is distilled", { files: { "walls.md": ESSAY } }, async (app) => {
  const { page } = app;
  keyFile(app);
  await ui.openFromStart(page, "walls.md");
  await ui.command(page, "mat");
  await page.locator(`${panel} .panel-head .assistant`).click();
  const form = page.locator(`${panel} .assistant-settings`);
  await form.locator('input[value="openai"]').check();
  await form.locator('input[name="base_url"]').fill(`http://127.0.0.1:${port}/v1`);
  await form.locator('input[name="model-chat"]').fill("echo");
  await form.locator('input[name="api_key_file"]').fill("key");
  await form.locator(".test").click();
  await form.locator(".status", { hasText: "Connected; the service answered: You said: Reply with OK." }).waitFor();
  await form.locator(".save").click();
  await form.locator(".status", { hasText: "Assistant settings saved" }).waitFor();
  await form.locator(".key-state", { hasText: "The key is found" }).waitFor();
  assert.equal(await form.textContent().then((t) => t.includes(KEY)), false);
  await ui.screenshot(page, "assistant-settings-en");
  const saved = join(app.root, "config/plumeo/assistant.json");
  assert.equal(statSync(saved).mode & 0o777, 0o600);
  assert.deepEqual(JSON.parse(readFileSync(saved, "utf8")).models, { chat: "echo" });
  await form.locator(".close").click();
  await page.locator(`${panel} .mat-list, ${panel} .empty`).first().waitFor();
  await page.keyboard.press("Control+.");

  await page.locator(row("Why")).click();
  await ui.command(page, "dc");
  const input = page.locator(`${panel} .talk-input textarea`);
  await input.waitFor();
  await input.fill("Is the wall needed?");
  await input.press("Enter");
  await page.locator(`${panel} .reader.discussion`, { hasText: "You said: Is the wall needed?" }).waitFor();
  await page.locator(`${panel} .talk-status.busy`).waitFor({ state: "detached" });
  const [meta] = await app.ipc("material_list");
  const file = await app.ipc("discussion_get", { id: meta.id });
  assert.deepEqual(file.turns.map((t) => [t.role, t.text]), [["user", "Is the wall needed?"], ["assistant", "You said: Is the wall needed?"]]);
  const last = requests().at(-1);
  assert.equal(last.authorization, `Bearer ${KEY}`);
  assert.equal(last.body.model, "echo");
  assert.equal(app.read(`walls.vx/discussions/${meta.id}.json`).includes(KEY), false);

  await app.ipc("discussion_distill", { id: meta.id });
  await ui.until(async () => (await app.ipc("discussion_get", { id: meta.id })).state, "distilled", "the discussion distilled");
  assert.deepEqual(app.errors, []);
});

scenario("(zh-CN) a service that refuses the key: one Chinese sentence in the discussion, nothing of it kept", { files: { "walls.md": ESSAY }, lang: "zh-CN" }, async (app) => {
  const { page } = app;
  keyFile(app);
  await app.ipc("assistant_settings_set", {
    settings: { provider: "openai", base_url: `http://127.0.0.1:${port}/v1`, models: { chat: "error-401" }, api_key_file: "key" },
  });
  await ui.startPage(page);
  await ui.keys(page, "o");
  await ui.dialog(page, "打开文档").locator(".option", { hasText: "walls.md" }).click();
  await ui.documentOpen(page, "walls.md");
  await page.locator(row("Why")).click();
  await ui.command(page, "dc");
  const input = page.locator(`${panel} .talk-input textarea`);
  await input.waitFor();
  await input.fill("墙有必要吗？");
  await input.press("Enter");
  const problem = page.locator(`${panel} .reader.discussion .talk-problem`);
  await problem.waitFor();
  assert.match(await problem.textContent(), /^模型服务拒绝了 API 密钥，请在助手设置里检查密钥（.*HTTP 401.*）$/);
  const [meta] = await app.ipc("material_list");
  const file = await app.ipc("discussion_get", { id: meta.id });
  assert.deepEqual(file.turns.map((t) => [t.role, t.text]), [["user", "墙有必要吗？"]]);

  await page.keyboard.press("Control+.");
  await ui.command(page, "mat");
  await page.locator(`${panel} .panel-head .assistant`).click();
  await page.locator(`${panel} .assistant-settings .key-state`, { hasText: "已找到密钥" }).waitFor();
  await ui.screenshot(page, "assistant-settings-zh");
  assert.deepEqual(app.errors, []);
});
