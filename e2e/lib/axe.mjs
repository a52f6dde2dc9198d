// The accessibility audit: axe-core injected into the page as it stands,
// run with the WCAG 2.1 A and AA rules; serious and critical findings fail.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const AXE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"];
const FAILING = new Set(["serious", "critical"]);

/**
 * The serious and critical violations on the page now, one line each:
 * "rule (impact) target: summary". Evaluated through the debugging
 * protocol, so the page's content policy does not stop the injection.
 */
export async function violations(page) {
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(AXE);
  const found = await page.evaluate(async (tags) => {
    const result = await window.axe.run(document, { runOnly: { type: "tag", values: tags }, resultTypes: ["violations"] });
    return result.violations.map((v) => ({
      id: v.id, impact: v.impact, help: v.help,
      nodes: v.nodes.map((n) => ({ target: n.target.join(" "), summary: n.failureSummary ?? "" })),
    }));
  }, TAGS);
  return found
    .filter((v) => FAILING.has(v.impact))
    .flatMap((v) => v.nodes.map((n) => `${v.id} (${v.impact}) ${n.target}: ${v.help}. ${n.summary.replace(/\s+/g, " ").trim()}`));
}

/** Fails with every serious or critical violation of the page, naming the screen. */
export async function audit(page, screen) {
  const lines = await violations(page);
  if (lines.length > 0) throw new Error(`${screen}: ${lines.length} serious or critical accessibility violation(s)\n  ${lines.join("\n  ")}`);
}
