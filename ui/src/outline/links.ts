// Splitting a body into plain text and links to other nodes ("[text](vx://id)",
// embeds included), so the read-only preview can make the links clickable.

export type BodyPart = { readonly kind: "text"; readonly text: string } | { readonly kind: "link"; readonly text: string; readonly id: string };

const LINK = /!?\[([^\]]*)\]\(vx:\/\/([^)\s]+)\)/g;

export function linkParts(body: string): BodyPart[] {
  const parts: BodyPart[] = [];
  let at = 0;
  for (const m of body.matchAll(LINK)) {
    const start = m.index;
    if (start > at) parts.push({ kind: "text", text: body.slice(at, start) });
    parts.push({ kind: "link", text: m[1] ?? "", id: m[2] ?? "" });
    at = start + m[0].length;
  }
  if (at < body.length) parts.push({ kind: "text", text: body.slice(at) });
  return parts;
}
