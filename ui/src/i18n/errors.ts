// Turning a back-end error into a text for the writer. Errors are one string:
// a sentence shown as it is, or "vx:" + code [+ " " + detail] from the table.
import { lookupIn, hasText, type Lang } from "./lookup";

/** The error's string: an Error's message, else the value as a string. */
export function errorString(err: unknown): string {
  if (err instanceof Error) return err.message;
  if (typeof err === "string") return err;
  if (err === null || err === undefined) return "";
  return String(err);
}

export function splitCode(message: string): { code: string; detail: string } | null {
  if (!message.startsWith("vx:")) return null;
  const space = message.indexOf(" ");
  return space < 0
    ? { code: message.slice(3), detail: "" }
    : { code: message.slice(3, space), detail: message.slice(space + 1) };
}

export function errorText(lang: Lang, err: unknown): string {
  const message = errorString(err);
  if (message.trim() === "") return lookupIn(lang, "error.unknown");
  const coded = splitCode(message);
  if (!coded) return message;
  const key = `error.${coded.code}`;
  return hasText(lang, key) ? lookupIn(lang, key, { detail: coded.detail }) : message;
}

/** An answer that means the file changed on disk: the caller starts conflict handling. */
export function isConflictSignal(err: unknown): boolean {
  const message = errorString(err);
  return message.includes("vx:external-change") || message.includes("vx:conflict-held");
}

/** Undo and redo show a coded error's text, and "nothing to undo/redo" for a plain one. */
export function undoErrorText(lang: Lang, err: unknown, which: "undo" | "redo"): string {
  if (splitCode(errorString(err))) return errorText(lang, err);
  return lookupIn(lang, which === "undo" ? "notice.nothingToUndo" : "notice.nothingToRedo");
}
