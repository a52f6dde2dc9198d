// The product's slogan and seal. They are names, not interface texts, so
// they sit beside the tables (which hold a fixed set of keys) rather than in them.
import type { Lang } from "./lookup";

export const SLOGAN: Record<Lang, string> = {
  zh: "一节一节，把论证写清楚",
  en: "Write the argument, one section at a time.",
};
/** The seal glyph on the brand mark: the first character of the Chinese name. */
export const SEAL_GLYPH = "羽";
