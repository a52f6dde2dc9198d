import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NoticeStore } from "./notices";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("notices", () => {
  it("last 4 s by default", () => {
    const n = new NoticeStore();
    n.show("saved");
    vi.advanceTimersByTime(3999);
    expect(n.notice?.text).toBe("saved");
    vi.advanceTimersByTime(1);
    expect(n.notice).toBeNull();
  });

  it("replace the current one at once, with its own full duration", () => {
    const n = new NoticeStore();
    n.show("first", 8000);
    vi.advanceTimersByTime(7000);
    n.show("zoom", 1500);
    expect(n.notice?.text).toBe("zoom");
    vi.advanceTimersByTime(1499);
    expect(n.notice?.text).toBe("zoom");
    vi.advanceTimersByTime(1);
    expect(n.notice).toBeNull();
  });

  it("hold the writer's own words for 20 s", () => {
    const n = new NoticeStore();
    n.show("stranded dictation", undefined, true);
    expect(n.notice).toMatchObject({ holdsText: true, ms: 20000 });
    vi.advanceTimersByTime(19999);
    expect(n.notice).not.toBeNull();
  });
});
