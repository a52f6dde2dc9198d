// The product's names and slogan. They are names, not interface texts, so
// they sit beside the tables (which hold a fixed set of keys) rather than in them.
import type { Lang } from "../i18n/lookup";

export const PRODUCT_NAME: Record<Lang, string> = { zh: "羽笔", en: "Plumeo" };
export const SLOGAN: Record<Lang, string> = {
  zh: "一节一节，把论证写清楚",
  en: "Write the argument, one section at a time.",
};
/** The seal glyph on the brand mark: the first character of the Chinese name. */
export const SEAL_GLYPH = "羽";
