// Text lookup: the active language's text, else the Chinese text, else the key
// itself; every {name} with a supplied value is filled, others stay visible.
import { en } from "./en";
import { zh, type TextKey } from "./zh";

export type Lang = "zh" | "en";
export type Values = Readonly<Record<string, string | number>>;

const tables: Record<Lang, Readonly<Record<string, string>>> = { zh, en };

export function hasText(lang: Lang, key: string): boolean {
  return Object.hasOwn(tables[lang], key) || Object.hasOwn(zh, key);
}

export function fill(text: string, values?: Values): string {
  if (!values) return text;
  return text.replace(/\{(\w+)\}/g, (whole, name: string) =>
    Object.hasOwn(values, name) ? String(values[name]) : whole,
  );
}

/** Lookup by any string, for keys built at run time ("error." + code). */
export function lookupIn(lang: Lang, key: string, values?: Values): string {
  const own = tables[lang];
  const zhTable: Readonly<Record<string, string>> = zh;
  const text = Object.hasOwn(own, key) ? own[key] : Object.hasOwn(zhTable, key) ? zhTable[key] : key;
  return fill(text ?? key, values);
}

export function lookup(lang: Lang, key: TextKey, values?: Values): string {
  return lookupIn(lang, key, values);
}

export function isTextKey(key: string): key is TextKey {
  return Object.hasOwn(zh, key);
}
