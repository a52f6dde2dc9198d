// Runs the end-to-end tests one file at a time, then the files that failed
// once more. Every failure of the first pass is printed with what its rerun
// gave, and kept in out/reruns.txt, so a flaky test shows in every log; a
// test that fails on the rerun too fails the run.
//   node run.mjs [FILE...]      (default: every tests/*.test.mjs)
import { mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { run } from "node:test";
import { spec } from "node:test/reporters";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const report = join(here, "out", "reruns.txt");

// The tests of one file that failed, as "file: name". A failure's own
// location may be a helper's (lib/harness.mjs wraps each test), so the
// file is the one that ran.
async function runFile(file) {
  const failed = [];
  const stream = run({ files: [file], concurrency: 1 });
  stream.on("test:fail", (t) => {
    // A suite fails with its failing tests, which are listed themselves.
    if (t.details?.error?.failureType === "subtestsFailed") return;
    failed.push(`${relative(here, file)}: ${t.name}`);
  });
  await new Promise((resolve, reject) => {
    stream.compose(new spec()).on("end", resolve).on("error", reject).pipe(process.stdout, { end: false });
  });
  return failed;
}

// The tests that failed → the file that holds them, over one pass of `files`.
async function pass(files) {
  const failed = new Map();
  for (const file of files) for (const t of await runFile(file)) failed.set(t, file);
  return failed;
}

const args = process.argv.slice(2);
const files = args.length
  ? args.map((f) => join(process.cwd(), f))
  : readdirSync(join(here, "tests"))
      .filter((f) => f.endsWith(".test.mjs"))
      .sort()
      .map((f) => join(here, "tests", f));

const first = await pass(files);
mkdirSync(dirname(report), { recursive: true });
if (first.size === 0) {
  const text = `every test of ${files.length} file(s) passed on the first pass\n`;
  writeFileSync(report, text);
  console.log(`\ne2e: ${text}`);
  process.exit(0);
}

const again = [...new Set(first.values())];
console.log(`\ne2e: ${first.size} failed on the first pass; running ${again.length} file(s) once more`);
const second = await pass(again);
const lines = [...first.keys()].map((t) => `${t}: ${second.has(t) ? "failed again" : "passed on the rerun"}`);
// A test of a rerun file may fail only on the rerun.
for (const t of second.keys()) if (!first.has(t)) lines.push(`${t}: passed first, failed on the rerun`);
const text = `failed on the first pass:\n${lines.map((l) => `  ${l}\n`).join("")}`;
writeFileSync(report, text);
console.log(`\ne2e: ${text}e2e: kept in ${relative(process.cwd(), report)}`);
process.exit(second.size ? 1 : 0);
