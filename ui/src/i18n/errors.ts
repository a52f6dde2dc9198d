// Turning a back-end error into a text for the writer. Errors are one string:
// a sentence of the back end (said in the interface's language, see
// backendErrors.ts), or "vx:" + code [+ " " + detail] from the table.
import { OS_WORDS, PLAIN_ERRORS, REASONS } from "./backendErrors";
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

// The browser's words for a request that got no answer (Chromium, Firefox, WebKit).
const NETWORK_FAILURE = /^(?:TypeError: )?(?:Failed to fetch|NetworkError when attempting to fetch resource|Load failed)\b/;

export function errorText(lang: Lang, err: unknown): string {
  // A command that never reached the back end (bridge/link.ts): the link's own words, not the browser's.
  if (err instanceof Error && err.name === "TransportError") return lookupIn(lang, "error.unreachable");
  const message = errorString(err);
  if (message.trim() === "") return lookupIn(lang, "error.unknown");
  if (NETWORK_FAILURE.test(message)) return lookupIn(lang, "error.unreachable");
  return osWords(lang, sentence(lang, message));
}

function sentence(lang: Lang, message: string): string {
  const coded = splitCode(message);
  if (!coded) return plainText(lang, message);
  const key = `error.${coded.code}`;
  return hasText(lang, key) ? lookupIn(lang, key, { detail: known(lang, coded.detail) ?? coded.detail }) : message;
}

const escapeRe = (s: string) => s.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
const OS_PHRASE = new RegExp(`(${Object.keys(OS_WORDS).map(escapeRe).join("|")})(?: \\(os error (\\d+)\\))?`, "g");

/** The operating system's English words in a sentence, said in the interface's language. */
function osWords(lang: Lang, text: string): string {
  return text.replace(OS_PHRASE, (_all, words: string, n: string | undefined) =>
    lookupIn(lang, OS_WORDS[words] ?? "error.unknown") + (n === undefined ? "" : lookupIn(lang, "error.os.code", { n })));
}

/** One of the back end's own sentences in the interface's words, or null. */
function known(lang: Lang, message: string): string | null {
  for (const { pattern, key } of PLAIN_ERRORS) {
    const m = pattern.exec(message);
    if (!m) continue;
    const values: Record<string, string> = { ...m.groups };
    if (values.detail !== undefined && values.detail !== message) values.detail = known(lang, values.detail) ?? values.detail;
    if (values.reason !== undefined) values.reason = lookupIn(lang, REASONS[values.reason] ?? values.reason);
    return lookupIn(lang, key, values);
  }
  return null;
}

const CJK = /[\u3400-\u9fff]/;

/**
 * A sentence of the back end in the interface's words. One not known here
 * (a new one, a program's own output) is kept after a colon when it is in the
 * other language, so the writer still sees it whole.
 */
function plainText(lang: Lang, message: string): string {
  const text = known(lang, message);
  if (text !== null) return text;
  const otherLanguage = lang === "zh" ? !CJK.test(message) : CJK.test(message);
  return otherLanguage ? lookupIn(lang, "error.other", { detail: message }) : message;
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
