// Export to an office format from the page in browser mode: the format field
// sets the path's extension, which picks the format; the file is a real DOCX holding the essay's
// prose and footnote, the notice names the whole path, and the next export
// proposes the same format again; an extension that names no format is refused
// in the page.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = ["# 论自由", "", "自由不是放任。[^a] Freedom is not licence.", "", "[^a]: 脚注一。", ""].join("\n");

scenario("export to DOCX from the page, remembered for the next export", { files: { "essay.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "essay.md");
  const input = page.locator(".scrim .card input");

  await ui.command(page, "ep");
  await input.waitFor();
  const proposed = await input.inputValue();
  assert.match(proposed, /\.md$/, "a document never exported proposes Markdown");
  // The format field rewrites the extension; the path's extension is what the back end goes by.
  await page.locator(".scrim .card select").selectOption("docx");
  const target = proposed.replace(/\.md$/, ".docx");
  assert.equal(await input.inputValue(), target);
  await input.focus();
  await ui.keys(page, "Enter");
  await ui.notice(page, `Exported ${target}`);
  assert.ok(existsSync(target));
  const body = execFileSync("unzip", ["-p", target, "word/document.xml"], { encoding: "utf8" });
  assert.match(body, /自由不是放任。/);
  assert.match(body, /Freedom is not licence\./);
  assert.match(execFileSync("unzip", ["-p", target, "word/footnotes.xml"], { encoding: "utf8" }), /脚注一。/);
  await ui.screenshot(page, "export-docx");

  // The next export proposes the format this document was last exported to.
  await ui.command(page, "ep");
  await input.waitFor();
  assert.equal(await input.inputValue(), target);
  assert.equal(await page.locator(".scrim .card select").inputValue(), "docx");
  await input.fill(target.replace(/\.docx$/, ".txt"));
  await ui.keys(page, "Enter");
  await ui.notice(page, "The extension picks the format: use one of .md .docx .odt .pdf .epub .html");
  assert.ok(!existsSync(target.replace(/\.docx$/, ".txt")));
  await ui.keys(page, "Escape");
  assert.deepEqual(app.errors, []);
});
