// Export to an office format from the page in browser mode: the format field
// sets the path's extension, which picks the format; the file is a real DOCX holding the essay's
// prose and footnote, the notice names the whole path, and the next export
// proposes the same format again; an extension that names no format is refused
// in the page.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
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

// The open document itself is refused as the target before any question
// about replacing it; a picture outside the document's folder is left out of
// the export, and the notice names it.
const OUTSIDE = ["# 论自由", "", "自由不是放任。", "", "![外面的图](/etc/hostname)", ""].join("\n");

for (const lang of ["en-US", "zh-CN"]) {
  scenario(`export refuses the source first and names what it left out (${lang})`, { files: { "essay.md": OUTSIDE }, lang }, async (app) => {
    const { page } = app;
    const en = lang === "en-US";
    await ui.startPage(page);
    await ui.keys(page, "o");
    await ui.dialog(page, en ? "Open document" : "打开文档").locator(".option", { hasText: "essay.md" }).click();
    await ui.documentOpen(page, "essay.md");
    const input = page.locator(".scrim .card input");
    await ui.command(page, "ep");
    await input.waitFor();
    const source = (await input.inputValue()).replace(/[^/]*$/, "essay.md");
    const before = readFileSync(source, "utf8");
    await input.fill(source);
    await ui.keys(page, "Enter");
    await ui.notice(page, en ? "an export cannot replace the open source document" : "导出文件不能覆盖当前正文");
    assert.equal(await page.locator(".scrim .card", { hasText: en ? "already exists" : "已经有" }).count(), 0, "asked to replace the source");
    assert.equal(readFileSync(source, "utf8"), before);

    const target = source.replace(/essay\.md$/, "essay-out.html");
    await input.fill(target);
    await ui.keys(page, "Enter");
    await ui.notice(page, "/etc/hostname");
    const html = readFileSync(target, "utf8");
    assert.match(html, /自由不是放任。/);
    assert.doesNotMatch(html, /data:image/, "the outside file is inside the export");
    await ui.screenshot(page, `export-left-out-${lang}`);
    assert.deepEqual(app.errors, []);
  });
}

// A long PDF export shows its card with the step it is at; Esc calls it off
// (the target is not written, the editor has the keyboard again), and one
// sent to the background shows its steps as notices until it is written.
const BOOK = (() => {
  const lines = ["# 长书", ""];
  for (let ch = 1; ch <= 8; ch++) {
    lines.push(`## 第${ch}章`, "");
    for (let i = 0; i < 150; i++) lines.push("这是一段足够长的中文正文，用来把许多页面填满。It keeps the pages busy with English prose as well.", "");
    lines.push(`本章的注在此。[^c${ch}]`, "");
  }
  for (let ch = 1; ch <= 8; ch++) lines.push(`[^c${ch}]: 第${ch}章的注。`);
  return lines.join("\n") + "\n";
})();

for (const lang of ["en-US", "zh-CN"]) {
  scenario(`a long export shows its steps and can be cancelled (${lang})`, { files: { "book.md": BOOK }, lang }, async (app) => {
    const { page } = app;
    const en = lang === "en-US";
    await ui.startPage(page);
    await ui.keys(page, "o");
    await ui.dialog(page, en ? "Open document" : "打开文档").locator(".option", { hasText: "book.md" }).click();
    await ui.documentOpen(page, "book.md");
    await ui.keys(page, "Enter");
    await ui.writing(page);

    const input = page.locator(".scrim .card input");
    const startPdf = async () => {
      await ui.command(page, "ep");
      await input.waitFor();
      await page.locator(".scrim .card select").selectOption("pdf");
      const target = await input.inputValue();
      await input.focus();
      await ui.keys(page, "Enter");
      return target;
    };
    const card = ui.dialog(page, en ? "Exporting book-compiled.pdf" : "正在导出 book-成稿.pdf");

    const target = await startPdf();
    await card.locator(".detail", { hasText: en ? "Laying out the PDF" : "正在排版 PDF" }).waitFor();
    await card.locator(".option", { hasText: en ? "Cancel the export" : "取消导出" }).waitFor();
    await ui.screenshot(page, `export-progress-${lang}`);
    await ui.keys(page, "Escape");
    await ui.notice(page, en ? "Export cancelled; the target file is unchanged" : "导出已取消，目标文件没有改动");
    await card.waitFor({ state: "detached" });
    await ui.writing(page);
    assert.ok(!existsSync(target), "a cancelled export wrote its target");

    // Once more, sent to the background: the steps go on in the notices, then the file is there.
    await startPdf();
    await card.waitFor();
    await ui.keys(page, "b");
    await card.waitFor({ state: "detached" });
    await ui.writing(page);
    await ui.notice(page, en ? "Exporting book-compiled.pdf · " : "正在导出 book-成稿.pdf · ");
    await page.locator(".notice-area .notice", { hasText: en ? `Exported ${target}` : `已导出 ${target}` }).waitFor({ timeout: 60_000 });
    assert.ok(readFileSync(target).subarray(0, 5).toString() === "%PDF-");
    assert.deepEqual(app.errors, []);
  });
}
