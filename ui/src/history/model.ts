// The history view's pure parts: when a version was saved, in the words a
// writer uses ("3 分钟前", "昨天 14:05"), and moving through the list.
import type { Lang } from "../i18n/lookup";
import type { TextKey } from "../i18n/zh";

export interface When {
  readonly key: TextKey;
  readonly values: Readonly<Record<string, string | number>>;
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;

const pad = (n: number) => String(n).padStart(2, "0");

function startOfDay(ms: number): number {
  const d = new Date(ms);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

/** `at` as seen at `now`, in local time; a time ahead of the clock reads as just now. */
export function relativeTime(at: number, now: number, lang: Lang): When {
  const age = now - at;
  if (age < MINUTE) return { key: "history.justNow", values: {} };
  if (age < HOUR) return { key: "history.minutesAgo", values: { n: Math.floor(age / MINUTE) } };
  const d = new Date(at);
  const time = `${pad(d.getHours())}:${pad(d.getMinutes())}`;
  const today = startOfDay(now);
  if (at >= today) return { key: "history.today", values: { time } };
  // The day before by the calendar, whatever its length in hours (a clock change).
  const yesterday = startOfDay(today - 1);
  if (at >= yesterday) return { key: "history.yesterday", values: { time } };
  const month = lang === "zh" ? d.getMonth() + 1 : d.toLocaleString("en-US", { month: "short" });
  const values = { month, day: d.getDate(), time, year: d.getFullYear() };
  return { key: d.getFullYear() === new Date(now).getFullYear() ? "history.thisYear" : "history.older", values };
}

/** The list's selection after an arrow key, held inside the list. */
export function moveSelection(selected: number, count: number, by: number): number {
  if (count === 0) return 0;
  return Math.min(count - 1, Math.max(0, selected + by));
}
