// The document as a save left it, read back into its sections, and what
// bringing one of them back writes: a heading at the level of the section it
// follows, then its body.
import type { NodeRole } from "../bridge/types";
import type { DocIndex } from "../doc/snapshot";

export interface PastSection {
  readonly id: string | null;
  readonly level: number;
  readonly title: string;
  /** The heading line as saved, without its line feed. */
  readonly heading: string;
  readonly body: string;
  /** The inbox and the graveyard: made again on demand, never brought back. */
  readonly role?: NodeRole;
  /** Not in the document as it stands now (deleted for good, merged away, or never kept). */
  readonly gone: boolean;
}

const HEADING = /^(#{1,6})[ \t]+(.*?)[ \t]*$/;
// The id comment ends the heading and may carry attributes after the id ("aside role=grave").
const ID = /[ \t]*<!--[ \t]*vx:([0-9A-Za-z]+)([^>]*?)-->[ \t]*$/;
const ROLE = /(?:^|\s)role=(inbox|grave)(?:\s|$)/;
const FENCE = /^[ \t]{0,3}(`{3,}|~{3,})/;

/** The sections of a saved document in order; text before the first heading belongs to none. */
export function pastSections(markdown: string, now: DocIndex | null): PastSection[] {
  const out: { id: string | null; role?: NodeRole; level: number; title: string; heading: string; lines: string[] }[] = [];
  let fence: string | null = null;
  for (const line of markdown.replace(/^\uFEFF/, "").split("\n")) {
    const mark = FENCE.exec(line)?.[1];
    if (mark !== undefined && (fence === null || (mark[0] === fence[0] && mark.length >= fence.length))) {
      fence = fence === null ? mark : null;
    }
    const h = fence === null && mark === undefined ? HEADING.exec(line) : null;
    const hashes = h?.[1];
    const text = h?.[2];
    if (hashes !== undefined && text !== undefined) {
      const comment = ID.exec(text);
      const role = ROLE.exec(comment?.[2] ?? "")?.[1] as NodeRole | undefined;
      const title = text.replace(ID, "").trim();
      out.push({ id: comment?.[1] ?? null, ...(role ? { role } : {}), level: hashes.length, title, heading: line, lines: [] });
    } else out.at(-1)?.lines.push(line);
  }
  return out.map((s) => ({
    id: s.id,
    ...(s.role ? { role: s.role } : {}),
    level: s.level,
    title: s.title,
    heading: s.heading,
    body: s.lines.join("\n"),
    gone: s.role === undefined && (s.id === null || !(now?.byId.has(s.id) ?? false)),
  }));
}

/** Where a brought-back section goes: after the focused one's last descendant, at its level. */
export interface Landing {
  /** The section whose body the new one is written after. */
  readonly after: string;
  readonly level: number;
}

/** Null: no section to follow (the root, the inbox, the graveyard), so it goes to the inbox. */
export function landingAfter(index: DocIndex, focus: string): Landing | null {
  const node = index.byId.get(focus);
  if (!node || node.parent === undefined || node.role !== undefined) return null;
  for (let up = index.byId.get(node.parent); up; up = up.parent === undefined ? undefined : index.byId.get(up.parent))
    if (up.role === "grave" || up.role === "inbox") return null;
  let last = node;
  for (let child = last.children.at(-1); child !== undefined; child = last.children.at(-1)) {
    const next = index.byId.get(child);
    if (!next) break;
    last = next;
  }
  return { after: last.id, level: node.level };
}

/** The body of `after` with the section appended: its heading (its id kept, so its history goes on) and its text. */
export function appendedBody(afterBody: string, section: PastSection, level: number): string {
  const id = section.id !== null && section.gone ? ` <!-- vx:${section.id} -->` : "";
  const heading = `${"#".repeat(Math.min(6, Math.max(1, level)))} ${section.title}${id}\n`;
  const body = section.body.replace(/\n*$/, "");
  const lead = afterBody === "" || afterBody.endsWith("\n") ? afterBody : `${afterBody}\n`;
  return `${lead}${heading}${body === "" ? "" : `${body}\n`}`;
}
