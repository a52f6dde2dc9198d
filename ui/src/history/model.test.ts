import { describe, expect, it } from "vitest";
import { lookup } from "../i18n/lookup";
import { moveSelection, relativeTime } from "./model";

// Local times, so the calendar-day cases hold in any time zone.
const at = (y: number, mo: number, d: number, h: number, mi: number, s = 0) => new Date(y, mo - 1, d, h, mi, s).getTime();
const NOW = at(2027, 1, 4, 15, 30);

describe("relativeTime", () => {
  it.each([
    ["a few seconds ago", at(2027, 1, 4, 15, 29, 30), "刚刚", "just now"],
    ["ahead of the clock", at(2027, 1, 4, 15, 31), "刚刚", "just now"],
    ["exactly a minute", at(2027, 1, 4, 15, 29), "1 分钟前", "1 min ago"],
    ["minutes", at(2027, 1, 4, 15, 27), "3 分钟前", "3 min ago"],
    ["59 minutes", at(2027, 1, 4, 14, 31), "59 分钟前", "59 min ago"],
    ["earlier today", at(2027, 1, 4, 9, 5), "今天 09:05", "today 09:05"],
    ["just after midnight", at(2027, 1, 4, 0, 0), "今天 00:00", "today 00:00"],
    ["yesterday", at(2027, 1, 3, 14, 5), "昨天 14:05", "yesterday 14:05"],
    ["yesterday's first minute", at(2027, 1, 3, 0, 0), "昨天 00:00", "yesterday 00:00"],
    ["two days ago", at(2027, 1, 2, 23, 59), "1月2日 23:59", "Jan 2, 23:59"],
    ["last year", at(2026, 12, 31, 8, 0), "2026年12月31日 08:00", "Dec 31, 2026, 08:00"],
  ])("%s", (_name, then, zh, en) => {
    const read = (lang: "zh" | "en") => {
      const w = relativeTime(then, NOW, lang);
      return lookup(lang, w.key, w.values);
    };
    expect([read("zh"), read("en")]).toEqual([zh, en]);
  });
});

describe("moveSelection", () => {
  it.each([
    [0, 3, 1, 1],
    [2, 3, 1, 2],
    [0, 3, -1, 0],
    [1, 3, -1, 0],
    [0, 0, 1, 0],
  ])("from %i of %i by %i gives %i", (from, count, by, to) => {
    expect(moveSelection(from, count, by)).toBe(to);
  });
});
