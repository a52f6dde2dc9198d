import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { JournalEvent } from "../bridge/types";
import { JournalQueue } from "./journalQueue";

describe("journal queue", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const setup = (answer: () => Promise<string | null>) => {
    const append = vi.fn<(path: string, events: readonly JournalEvent[]) => Promise<string | null>>(answer);
    const report = vi.fn();
    return { q: new JournalQueue({ append, report }), append, report };
  };

  it("sends 49 events after 2 s and the 50th at once", async () => {
    const { q, append } = setup(async () => null);
    for (let i = 0; i < 49; i++) q.record("/a.md", { i });
    expect(append).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1999);
    expect(append).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(append).toHaveBeenCalledOnce();
    expect(append.mock.calls[0]?.[1]).toHaveLength(49);

    for (let i = 0; i < 50; i++) q.record("/a.md", { i });
    await vi.advanceTimersByTimeAsync(0);
    expect(append).toHaveBeenCalledTimes(2);
    expect(append.mock.calls[1]?.[1]).toHaveLength(50);
  });

  it("groups a flush by document path", async () => {
    const { q, append } = setup(async () => null);
    q.record("/a.md", { n: 1 });
    q.record("/b.md", { n: 2 });
    q.record("/a.md", { n: 3 });
    await q.flush();
    expect(append.mock.calls.map((c) => [c[0], c[1].length])).toEqual([["/a.md", 2], ["/b.md", 1]]);
  });

  it("reports a returned message without retrying", async () => {
    const { q, append, report } = setup(async () => "journal write failed");
    q.record("/a.md", {});
    await q.flush();
    expect(report).toHaveBeenCalledWith("journal write failed");
    expect(q.size).toBe(0);
    await vi.advanceTimersByTimeAsync(5000);
    expect(append).toHaveBeenCalledOnce();
  });

  it("puts events back after an error and retries 2 s later", async () => {
    let fail = true;
    const { q, append, report } = setup(async () => {
      if (fail) throw new Error("no document open");
      return null;
    });
    q.record("/a.md", { n: 1 });
    await q.flush();
    expect(report).toHaveBeenCalledOnce();
    expect(q.size).toBe(1);
    fail = false;
    await vi.advanceTimersByTimeAsync(2000);
    expect(append).toHaveBeenCalledTimes(2);
    expect(q.size).toBe(0);
  });
});
