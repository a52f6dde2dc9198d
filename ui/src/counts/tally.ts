// Counts of a whole document, kept per section so that a keystroke recounts
// only the section being typed in: own counts are remembered per node while
// its title and body stay the same strings, and the sums are made once per
// installed snapshot. The open section's live text is laid over them.
import type { DocNode } from "../bridge/types";
import type { DocIndex } from "../doc/snapshot";
import { LayeredMap } from "../doc/layered";
import { ROOT_ID, stepsOf } from "../doc/snapshot";
import { countWords } from "./count";

export interface Tally {
  /** The section and everything below it. */
  readonly subtree: ReadonlyMap<string, number>;
  /** Every section outside the inbox and the graveyard that is not set aside, nor inside one that is. */
  readonly mainLine: number;
  readonly own: ReadonlyMap<string, number>;
  /** Sections whose count reaches the main line. */
  readonly onMainLine: ReadonlySet<string>;
}

interface Remembered {
  readonly title: string;
  readonly body: string;
  readonly count: number;
}

/** A section's body, as the back end counts it (search/count.cpp): a title names, it is not prose. */
export function ownCount(node: DocNode, body = node.body): number {
  return countWords(body);
}

export class Tallies {
  constructor(private readonly count: (n: DocNode) => number = ownCount) {}

  private readonly remembered = new Map<string, Remembered>();
  private readonly byIndex = new WeakMap<DocIndex, Tally>();
  private readonly progress = new WeakMap<DocIndex, number>();

  /**
   * Counts sections of the index not yet remembered, for about `budgetMs`;
   * true when `of` has nothing left to count. A book's first install counts
   * in slices this way instead of in one long task.
   */
  warm(index: DocIndex, budgetMs: number): boolean {
    // A step from a counted index is carried over by `of` at once.
    if (this.byIndex.has(index) || stepsOf(index).some((s) => this.byIndex.has(s.prev))) return true;
    const start = performance.now();
    let i = this.progress.get(index) ?? 0;
    while (i < index.order.length) {
      const n = index.byId.get(index.order[i] as string);
      i++;
      if (n) this.own(n);
      if ((i & 63) === 0 && performance.now() - start > budgetMs) break;
    }
    this.progress.set(index, i);
    return i >= index.order.length;
  }

  of(index: DocIndex): Tally {
    const known = this.byIndex.get(index) ?? this.carriedOver(index);
    if (known) {
      this.byIndex.set(index, known);
      return known;
    }
    const own = new Map<string, number>();
    for (const id of index.order) {
      const n = index.byId.get(id);
      if (n) own.set(id, this.own(n));
    }
    const subtree = new Map<string, number>();
    const onMainLine = new Set<string>();
    // Post-order sums over the pre-order list: children come after their parent.
    for (let i = index.order.length - 1; i >= 0; i--) {
      const id = index.order[i] as string;
      const n = index.byId.get(id);
      if (!n) continue;
      let sum = own.get(id) ?? 0;
      for (const c of n.children) sum += subtree.get(c) ?? 0;
      subtree.set(id, sum);
    }
    let mainLine = 0;
    for (const id of index.order) {
      const n = index.byId.get(id);
      if (!n) continue;
      const main = id === ROOT_ID || (!n.aside && !n.role && n.parent !== undefined && (n.parent === ROOT_ID || onMainLine.has(n.parent)));
      if (!main) continue;
      onMainLine.add(id);
      mainLine += own.get(id) ?? 0;
    }
    const tally = { subtree, mainLine, own, onMainLine };
    this.byIndex.set(index, tally);
    return tally;
  }

  /**
   * The tally of the index before, with the counts of the sections the step
   * changed put in and their ancestors' sums moved by the difference: the
   * cost of a typed body's answer is its own section's, not the book's. A
   * step that sets a section aside or moves one is counted afresh.
   */
  private carriedOver(index: DocIndex): Tally | undefined {
    const step = stepsOf(index).find((s) => this.byIndex.has(s.prev));
    const before = step && this.byIndex.get(step.prev);
    if (!step || !before) return undefined;
    const own: [string, number][] = [];
    const sums = new Map<string, number>();
    let mainLine = before.mainLine;
    for (const id of step.ids) {
      const was = step.prev.byId.get(id);
      const now = index.byId.get(id);
      if (!was || !now || was.parent !== now.parent || was.aside !== now.aside || was.role !== now.role) return undefined;
      const count = this.own(now);
      const delta = count - (before.own.get(id) ?? 0);
      own.push([id, count]);
      if (delta === 0) continue;
      if (before.onMainLine.has(id)) mainLine += delta;
      for (let cur: string | undefined = id; cur !== undefined; cur = index.byId.get(cur)?.parent)
        sums.set(cur, (sums.get(cur) ?? before.subtree.get(cur) ?? 0) + delta);
    }
    return {
      own: LayeredMap.over(before.own, own, []),
      subtree: LayeredMap.over(before.subtree, sums, []),
      mainLine,
      onMainLine: before.onMainLine,
    };
  }

  private own(n: DocNode): number {
    const r = this.remembered.get(n.id);
    if (r && r.title === n.title && r.body === n.body) return r.count;
    const count = this.count(n);
    this.remembered.set(n.id, { title: n.title, body: n.body, count });
    return count;
  }
}

/** The open section's count and the main line's, with the live text in place of the stored body. */
export function liveCounts(tally: Tally, open: string, liveOwn: number): { section: number; mainLine: number } {
  const stored = tally.own.get(open) ?? 0;
  return { section: liveOwn, mainLine: tally.mainLine + (tally.onMainLine.has(open) ? liveOwn - stored : 0) };
}
