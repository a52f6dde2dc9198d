// A discussion as the reader draws it: one Markdown text, the writer's turns
// quoted, turns parted by a rule, the answer still streaming at the end; and
// what the writer reads when the process failed.
import type { FailureReason, Turn } from "../bridge/types";
import { t, tDynamic } from "../i18n/active";

const PARTING = "\n\n---\n\n";
export const CURSOR = " ▌";

export function quoted(text: string): string {
  return text
    .split("\n")
    .map((line) => `> ${line}`)
    .join("\n");
}

export function transcriptMarkdown(turns: readonly Turn[], streaming: string | null): string {
  const parts = turns.map((turn) => (turn.role === "user" ? quoted(turn.text) : turn.text));
  if (streaming !== null) parts.push(streaming + CURSOR);
  return parts.join(PARTING);
}

/** Why a process ended badly: the last two non-empty lines of its error output, else its code. */
export function exitReason(code: number | null, stderr: string): string {
  const lines = stderr.split("\n").map((l) => l.trim()).filter((l) => l !== "");
  return lines.length > 0 ? lines.slice(-2).join(" ") : String(code);
}

/** A failure the assistant program reported: why, its own words, and whether it was the closing reply. */
export interface Failure {
  readonly reason: FailureReason | undefined;
  readonly said: string;
  readonly closing: boolean;
}

/** What the writer reads when the assistant program failed: the cause and the fix, never an empty line. */
export function failureText({ reason, said, closing }: Failure): string {
  const err = said.trim() || t("discuss.failedUnsaid");
  const why =
    reason === "not-logged-in" ? t("discuss.notLoggedIn")
    : reason?.startsWith("provider-") ? tDynamic(`discuss.${reason}`, { err })
    : t("discuss.failed", { err });
  return closing ? t("discuss.notClosed", { why }) : why;
}

/** A timestamp in the stored form (whole seconds, Z), for turns added before the file is read again. */
export function nowIso(now = new Date()): string {
  return `${now.toISOString().slice(0, 19)}Z`;
}
