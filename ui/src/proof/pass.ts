// A proofreading pass as plain data: its items, selection and counters, and
// the list operations the panel's keys perform. No editor and no back end.
import type { NodeRole } from "../bridge/types";
import { contextOf, type Context } from "./context";
import type { Flag } from "./flags";

export type Scope = "node" | "doc";

export interface ItemNode {
  readonly id: string;
  readonly title: string;
  readonly role?: NodeRole;
}

export interface Item {
  readonly flag: Flag;
  readonly node: ItemNode;
  readonly context: Context;
  /** The first item of its node in a document pass carries the node's title. */
  readonly showTitle: boolean;
}

export interface Pass {
  readonly scope: Scope;
  readonly batch: string;
  readonly proposed: number;
  readonly accepted: number;
  readonly ignored: number;
  readonly items: readonly Item[];
  readonly selected: number;
  readonly busy: boolean;
  readonly failed: boolean;
  /** Some text was corrected since the pass (or its first scan) began. */
  readonly changed: boolean;
}

/** The current time in milliseconds, in base 36. */
export const batchId = (now: number): string => now.toString(36);

export function newPass(scope: Scope, batch: string): Pass {
  return { scope, batch, proposed: 0, accepted: 0, ignored: 0, items: [], selected: 0, busy: true, failed: false, changed: false };
}

/** A rescan keeps the batch and the counters and starts the list again. */
export function rescanOf(p: Pass): Pass {
  return { ...p, items: [], selected: 0, busy: true, failed: false, changed: false };
}

export function itemsFor(node: ItemNode, text: string, flags: readonly Flag[], scope: Scope): Item[] {
  return flags.map((flag, i) => ({ flag, node, context: contextOf(text, flag.from, flag.to), showTitle: scope === "doc" && i === 0 }));
}

const clamp = (i: number, n: number) => Math.max(0, Math.min(i, n - 1));

export function select(p: Pass, index: number): Pass {
  return { ...p, selected: clamp(index, p.items.length) };
}

/** Items leave the list; the selection stays at the same index, clamped. A node's title moves to its next item. */
export function without(p: Pass, gone: (item: Item, index: number) => boolean): Pass {
  const kept = p.items.filter((it, i) => !gone(it, i));
  const items = kept.map((it, i) => {
    const prev = kept[i - 1];
    return p.scope === "doc" ? { ...it, showTitle: !prev || prev.node.id !== it.node.id } : it;
  });
  return { ...p, items, selected: clamp(p.selected, items.length) };
}

export const removeAt = (p: Pass, index: number): Pass => without(p, (_it, i) => i === index);
export const removeKey = (p: Pass, key: string): Pass => without(p, (it) => it.flag.key === key);

/** After a correction in a node, the other items of that node follow the text (a finding whose text went is dropped). */
export function mapNode(p: Pass, node: string, map: (pos: number, assoc: -1 | 1) => number): Pass {
  const items: Item[] = [];
  for (const it of p.items) {
    if (it.node.id !== node) {
      items.push(it);
      continue;
    }
    const from = map(it.flag.from, 1);
    const to = map(it.flag.to, -1);
    if (to - from === it.flag.to - it.flag.from) items.push({ ...it, flag: { ...it.flag, from, to } });
  }
  return { ...p, items, selected: clamp(p.selected, items.length) };
}

/** Emptied by corrections: the text changed under the remaining findings, so look again. */
export const wantsRescan = (p: Pass): boolean => !p.busy && p.items.length === 0 && p.changed;

/** The "proof" ledger entry for a closing pass, or null when it proposed nothing. */
export function summaryOf(p: Pass, node: string, ts: number) {
  if (p.proposed === 0) return null;
  return { ev: "proof", ts, node, batch: p.batch, scope: p.scope, proposed: p.proposed, accepted: p.accepted, ignored: p.ignored };
}
