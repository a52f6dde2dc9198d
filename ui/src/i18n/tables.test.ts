import { describe, expect, it } from "vitest";
import { en } from "./en";
import { zh } from "./zh";

// Keys per group as the interface uses them; the sum is the full key count.
const GROUP_COUNTS: Record<string, number> = {
  cmd: 125, notice: 48, error: 124, help: 32, mat: 29, proof: 35, discuss: 29, assistant: 18, md: 19,
  confirm: 17, graph: 13, hint: 13, tree: 10, files: 9, start: 8, backlinks: 7, collect: 7,
  palette: 7, prompt: 7, vim: 9, vimp: 2, spark: 6, update: 12, conflict: 5, mode: 5,
  save: 5, source: 4, columns: 3, epi: 3, about: 2, node: 2, pane: 2, preview: 2,
  view: 2, brand: 1, chooser: 1, common: 1, export: 17, new: 1, paste: 1, recent: 1,
  tk: 1, zoom: 1, list: 1, find: 22, count: 7, target: 7, prov: 16, link: 4, moved: 4,
  history: 32,
};
// 429 + 8 for the in-page file chooser of browser mode + 4 for confirming a replaced file
// + 3 for keeping what a save could not write (another version, an unsaved one, an undo refused)
// + 1 for a listed file whose name cannot be opened
// + 3 for saying that a block left open was closed (a fence, a comment, an HTML block)
// + 1 for saying in the proofreading panel that English spelling is off
// + 4 for exporting in browser mode (the path prompt, its refusal, confirming a replaced file)
// + 1 for the argument graph's close button
// + 1 for a silent reload + 81 for the back end's plain sentences and program faults.
// + 56 for finding, counting, targets and the provenance of the prose.
// + 6 for exporting to the office formats (the format field, a missing pandoc or WeasyPrint, a failed conversion, an unknown extension).
// + 1 for moving a material that is not a discussion + 9 for confirming accept-all in the proofreading panel.
// + 7 for web pictures held back until the writer allows them (the placeholder, the command, its notices).
// + 10 for the link to the back end (gone, back, reopen failed, unreachable) and a document another tab took.
// + 4 for the assistant program's failures (not logged in, another failure, one without a reason, a close refused).
// + 3 for exports (a failed write that leaves the document alone, a missing Python, what an export left out).
// + 6 for an update this copy cannot install (why, and the release page) and the release notes
// + 2 for naming the files of a command line that were not opened.
// + 7 for a model service's failures by kind + 18 for the assistant settings panel + 1 for a service's refused start.
// + 16 for the system's words of a failed file operation + 2 for the vim chip's states.
// + 2 for the hint bar of the proofreading panel and of a chooser that cannot be cancelled + 2 for the find keys in the cheat sheet.
// + 2 for the tooltips of the section's and the main line's counts.
// + 11 for a long export's progress card (its steps, cancelling it, going on in the background) and its cancellation.
// + 16 for the history of a section (the command, the view's texts, the relative times).
// + 1 for the hint bar of an open discussion.
// + 1 for announcing the box the keyboard moved to in the argument graph.
// + 14 for the document's history (the command, its view, bringing a section back) + 3 for naming a version + 3 for restoring a heading.
const TOTAL_KEYS = 739;

const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

describe("text tables", () => {
  it("hold exactly the same keys in both languages", () => {
    expect(Object.keys(en).sort()).toEqual(Object.keys(zh).sort());
  });

  it("hold every key of every group", () => {
    const sum = Object.values(GROUP_COUNTS).reduce((a, b) => a + b, 0);
    expect(sum).toBe(TOTAL_KEYS);
    expect(Object.keys(zh)).toHaveLength(TOTAL_KEYS);
    const counts: Record<string, number> = {};
    for (const key of Object.keys(zh)) {
      const group = key.slice(0, key.indexOf("."));
      counts[group] = (counts[group] ?? 0) + 1;
    }
    expect(counts).toEqual(GROUP_COUNTS);
  });

  it("use the same placeholders in both languages", () => {
    for (const key of Object.keys(zh) as (keyof typeof zh)[]) {
      expect(placeholders(en[key]), key).toEqual(placeholders(zh[key]));
    }
  });

  it("name Linux keys and tools, not macOS ones", () => {
    for (const [key, text] of [...Object.entries(zh), ...Object.entries(en)]) {
      expect(text, key).not.toMatch(/⌘|⌥|Finder|访达|brew /);
    }
  });

  it("leave no text empty except where nothing is shown", () => {
    for (const [key, text] of [...Object.entries(zh), ...Object.entries(en)]) {
      expect(text.trim(), key).not.toBe("");
    }
  });
});
