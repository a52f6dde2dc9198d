// The interface language in force, with a tiny subscription so React redraws
// every text when it changes. The stored choice lives in frame/settings.
import { lookup, lookupIn, type Lang, type Values } from "./lookup";
import { errorText } from "./errors";
import type { TextKey } from "./zh";

let current: Lang = "zh";
const listeners = new Set<() => void>();

export function activeLang(): Lang {
  return current;
}

export function setActiveLang(lang: Lang): void {
  if (lang === current) return;
  current = lang;
  // Screen readers pick their voice from the page's language.
  if (typeof document !== "undefined") document.documentElement.lang = lang === "zh" ? "zh-CN" : "en";
  for (const l of [...listeners]) l();
}

export function onLangChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function t(key: TextKey, values?: Values): string {
  return lookup(current, key, values);
}

export function tDynamic(key: string, values?: Values): string {
  return lookupIn(current, key, values);
}

export function tError(err: unknown): string {
  return errorText(current, err);
}
