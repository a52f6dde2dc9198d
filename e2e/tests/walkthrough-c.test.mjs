// What a writer typing a whole essay from the keyboard bumps into: an
// indented diagram typed line by line, a question captured with its mark.
import assert from "node:assert/strict";
import { scenario } from "../lib/harness.mjs";
import * as ui from "../lib/ui.mjs";

const ESSAY = "# Claim\n\nOld text.\n\n# Objection\n\nBut walls fall.\n";

scenario("an indented diagram typed with the keyboard closes at its fence; the text after it stays prose", { files: { "essay.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.writeIn(page, "essay.md");
  await ui.keys(page, "Control+End");
  // Each line carries its own indent, as a writer types it.
  await page.keyboard.type("```mermaid\ngraph LR\n  A[墙] --> B[门]\n  B --> C[路]\n    C --> A\n```\n\nAfter the wall.");
  const block = "```mermaid\ngraph LR\n  A[墙] --> B[门]\n  B --> C[路]\n    C --> A\n```\n\nAfter the wall.";
  assert.equal(await ui.editorText(page), `\nOld text.\n\n${block}`);
  await ui.until(() => app.read("essay.md").includes(block), true, "the block on disk");
  await page.locator(".writing .cm-diagram-mermaid svg").waitFor();
  const prose = page.locator(".writing .cm-line", { hasText: "After the wall." });
  await prose.waitFor();
  assert.equal(await prose.evaluate((el) => el.classList.contains("cm-md-codeblock")), false);
  await ui.screenshot(page, "typed-diagram");
  assert.deepEqual(app.errors, []);
});

scenario("a question captured with its mark, in either width, keeps one mark", { files: { "essay.md": ESSAY } }, async (app) => {
  const { page } = app;
  await ui.openFromStart(page, "essay.md");
  for (const typed of ["？墙有必要吗", "?Do walls last"]) {
    await ui.keys(page, "Control+Shift+j");
    const input = page.locator(".card.capture input");
    await input.waitFor();
    await page.keyboard.type(typed);
    await page.locator(".card.capture .kind.question").waitFor();
    await ui.keys(page, "Enter");
    await input.waitFor({ state: "detached" });
  }
  await ui.until(() => ui.headings(app.read("essay.md")).filter((h) => h.includes("墙有必要吗") || h.includes("Do walls last")),
    ["## ？墙有必要吗", "## ？Do walls last"], "the captured questions on disk");
  assert.deepEqual(app.errors, []);
});
