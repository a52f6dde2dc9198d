// The side panel's list: which items a scope shows and in what order, what a
// row says (chip, title, meta line) and what the outline's badges count.
// Pure: it reads the tree through the few facts it needs.
import type { MaterialMeta } from "../bridge/types";
import { t, tDynamic } from "../i18n/active";

export type Scope = "node" | "subtree" | "document";

const NEXT_SCOPE: Readonly<Record<Scope, Scope>> = { node: "subtree", subtree: "document", document: "node" };

export function nextScope(scope: Scope): Scope {
  return NEXT_SCOPE[scope];
}

/** What the list needs of the document's tree. */
export interface ListTree {
  /** Position of a node in document order, or -1 when it no longer exists. */
  pos(id: string): number;
  /** True when `id` is `top` or lies below it. */
  within(id: string, top: string): boolean;
  /** The node's current display title, or undefined when it no longer exists. */
  titleOf(id: string): string | undefined;
}

export interface Listing {
  readonly items: readonly MaterialMeta[];
  /** Index of the first orphan (its anchor is gone), or -1. */
  readonly orphansFrom: number;
}

/**
 * An item's anchor title follows its node while the node exists; an empty
 * discussion titled after its node follows the node's title too.
 */
export function adjusted(item: MaterialMeta, tree: ListTree): MaterialMeta {
  const current = tree.titleOf(item.anchor);
  if (current === undefined) return item;
  const followsTitle = item.kind === "discussion" && (item.turns ?? 0) === 0 && item.title === item.anchorTitle;
  return { ...item, anchorTitle: current, ...(followsTitle ? { title: current } : {}) };
}

/** The items of a scope around `focus`, in document order of their anchors (orphans last), newest first within one anchor. */
export function listFor(all: readonly MaterialMeta[], scope: Scope, focus: string, tree: ListTree): Listing {
  const shown = all.filter((m) => {
    switch (scope) {
      case "node":
        return m.anchor === focus;
      case "subtree":
        return tree.pos(m.anchor) >= 0 && tree.within(m.anchor, focus);
      case "document":
        return true;
    }
  });
  const rank = (m: MaterialMeta) => {
    const p = tree.pos(m.anchor);
    return p < 0 ? Number.POSITIVE_INFINITY : p;
  };
  const items = shown
    .map((m) => adjusted(m, tree))
    .sort((a, b) => rank(a) - rank(b) || (a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0));
  return { items, orphansFrom: items.findIndex((m) => tree.pos(m.anchor) < 0) };
}

/**
 * The row the selection stands on: the item it was put on, wherever a
 * re-sort took it, else (the item left the list) the row it last stood on,
 * clamped. An index alone would let x and m act on whatever moved there.
 */
export function selectionIn(items: readonly Pick<MaterialMeta, "id">[], id: string | null, index: number): number {
  const at = id === null ? -1 : items.findIndex((m) => m.id === id);
  return at >= 0 ? at : Math.max(0, Math.min(index, items.length - 1));
}

/** The chip's label: a discussion's mode, else the material's kind. */
export function chipLabel(item: Pick<MaterialMeta, "kind" | "mode">): string {
  if (item.kind === "discussion") return tDynamic(`discuss.mode.${item.mode ?? "chat"}`);
  return item.kind === "link" || item.kind === "quote" || item.kind === "file" || item.kind === "discussion"
    ? t(`mat.kind.${item.kind}`)
    : item.kind;
}

export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

/** A link's host, or the whole address when it does not parse. */
export function hostOf(url: string): string {
  try {
    const host = new URL(url).host;
    return host === "" ? url : host;
  } catch {
    return url;
  }
}

/** The row's meta line: date, then turns, host, or type and size. */
export function metaLine(item: MaterialMeta): string {
  const parts = [item.updatedAt.slice(0, 10)];
  if (item.kind === "discussion" && item.turns !== null) parts.push(t("discuss.turns", { n: item.turns }));
  if (item.kind === "link" && item.url) parts.push(hostOf(item.url));
  if (item.kind === "file") {
    if (item.mime) parts.push(item.mime);
    if (item.bytes !== null) parts.push(sizeText(item.bytes));
  }
  return parts.filter((p) => p !== "").join(" · ");
}

/** The row's last line: the writer's note, else the detail. */
export function noteLine(item: MaterialMeta): string {
  return item.note ?? item.detail ?? "";
}

export interface AnchorCount {
  readonly count: number;
  readonly live: boolean;
}

/** Per anchor: how many items, and whether a live discussion is among them. */
export function anchorCounts(all: readonly MaterialMeta[]): Map<string, AnchorCount> {
  const out = new Map<string, AnchorCount>();
  for (const m of all) {
    const was = out.get(m.anchor) ?? { count: 0, live: false };
    out.set(m.anchor, { count: was.count + 1, live: was.live || (m.kind === "discussion" && m.live === true) });
  }
  return out;
}
