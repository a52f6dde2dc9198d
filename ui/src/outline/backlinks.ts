// Backlinks: the edges that point at a node, grouped as rebuttals, supports,
// references and embeds, in that order.
import type { Edge } from "../bridge/types";
import type { TextKey } from "../i18n/zh";

export type BacklinkGroup = "but" | "sup" | "ref" | "embed";
export const BACKLINK_GROUPS: readonly BacklinkGroup[] = ["but", "sup", "ref", "embed"];

export const GROUP_TEXT: Readonly<Record<BacklinkGroup, TextKey>> = {
  but: "backlinks.group.but",
  sup: "backlinks.group.sup",
  ref: "backlinks.group.ref",
  embed: "backlinks.group.embed",
};

export function groupOf(edge: Edge): BacklinkGroup {
  if (edge.kind === "embed") return "embed";
  if (edge.rel === "but") return "but";
  if (edge.rel === "sup") return "sup";
  return "ref";
}

export interface Backlink {
  readonly group: BacklinkGroup;
  readonly from: string;
}

export function backlinks(edges: readonly Edge[], to: string): Backlink[] {
  const found = edges.filter((e) => e.to === to).map((e) => ({ group: groupOf(e), from: e.from }));
  return BACKLINK_GROUPS.flatMap((g) => found.filter((b) => b.group === g));
}
