import { describe, expect, it } from "vitest";
import { addedToday, localDate, parseTarget, progressOf } from "./targets";

describe("targets", () => {
  it.each([
    ["3000", 3000], [" 3,000 ", 3000], ["3 000", 3000], ["3，000", 3000], ["0", 0],
    ["", null], ["-5", null], ["3k", null], ["1.5", null], ["9999999999", null],
  ] as const)("reads %j as %j", (text, want) => {
    expect(parseTarget(text)).toBe(want);
  });

  it("clamps the bar but tells the true percent past the target", () => {
    expect(progressOf(250, 1000)).toEqual({ fraction: 0.25, pct: 25 });
    expect(progressOf(1500, 1000)).toEqual({ fraction: 1, pct: 150 });
    expect(progressOf(-3, 1000)).toEqual({ fraction: 0, pct: 0 });
    expect(progressOf(10, 0)).toEqual({ fraction: 0, pct: 0 });
  });

  it("counts today from the day's start, never below nothing, and nothing on another day", () => {
    const answer = { document: 1000, sections: {}, today: { date: "2026-03-01", start: 400 } };
    expect(addedToday(450, answer, "2026-03-01")).toBe(50);
    expect(addedToday(380, answer, "2026-03-01")).toBe(0);
    expect(addedToday(450, answer, "2026-03-02")).toBe(0);
  });

  it("names the local day", () => {
    expect(localDate(new Date(2026, 0, 5, 23, 59))).toBe("2026-01-05");
  });
});
