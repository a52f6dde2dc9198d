// Links and embeds between nodes: the Markdown the editor writes, and the
// addresses a ⌘-click recognises.

export type NodeLinkKind = "link-ref" | "link-sup" | "link-but" | "embed";

export interface NodeAddress {
  readonly id: string;
  readonly rel: string | null;
}

// 26 Crockford base-32 characters (no I, L, O, U), either case; an optional
// "?rel=" with a value; nothing else.
const NODE_ADDRESS = /^vx:\/\/([0-9A-HJKMNP-TV-Za-hjkmnp-tv-z]{26})(?:\?rel=(.+))?$/;
const WEB_ADDRESS = /^(?:https?:\/\/|mailto:)/i;

/** The link text: the trimmed title (the id when blank) with "\" and "]" escaped. */
export function linkTitle(title: string, id: string): string {
  return (title.trim() || id).replace(/[\\\]]/g, "\\$&");
}

function address(kind: NodeLinkKind, id: string): string {
  switch (kind) {
    case "link-ref":
    case "embed":
      return `vx://${id}`;
    case "link-sup":
      return `vx://${id}?rel=sup`;
    case "link-but":
      return `vx://${id}?rel=but`;
  }
}

export function nodeLinkMarkdown(kind: NodeLinkKind, title: string, id: string): string {
  const bang = kind === "embed" ? "!" : "";
  return `${bang}[${linkTitle(title, id)}](${address(kind, id)})`;
}

/** The node a link address points at, or null for an ordinary address. */
export function parseNodeAddress(addr: string): NodeAddress | null {
  const m = NODE_ADDRESS.exec(addr);
  if (!m?.[1]) return null;
  return { id: m[1], rel: m[2] ?? null };
}

/** An address the browser opens: "http://", "https://" or "mailto:" (scheme in any case). */
export function webAddress(addr: string): boolean {
  return WEB_ADDRESS.test(addr);
}
