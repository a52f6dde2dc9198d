// Journal events wait here, each with the document it belongs to, and go to
// the back end in batches: at once at 50 events, else 2 s after the first.
import type { JournalEvent } from "../bridge/types";

export const JOURNAL_BATCH = 50;
export const JOURNAL_DELAY_MS = 2000;

export interface JournalSink {
  /** Resolves null when every event landed, or a message for the writer. */
  append(path: string, events: readonly JournalEvent[]): Promise<string | null>;
  report(err: unknown): void;
}

interface Queued {
  readonly path: string;
  readonly event: JournalEvent;
}

export class JournalQueue {
  private queue: Queued[] = [];
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly sink: JournalSink) {}

  get size(): number {
    return this.queue.length;
  }

  record(path: string, event: JournalEvent): void {
    this.queue.push({ path, event });
    if (this.queue.length >= JOURNAL_BATCH) void this.flush();
    else this.schedule();
  }

  async flush(): Promise<void> {
    this.cancel();
    const batch = this.queue;
    this.queue = [];
    const byPath = new Map<string, JournalEvent[]>();
    for (const q of batch) {
      const list = byPath.get(q.path);
      if (list) list.push(q.event);
      else byPath.set(q.path, [q.event]);
    }
    await Promise.all([...byPath].map(([path, events]) => this.send(path, events)));
  }

  private async send(path: string, events: JournalEvent[]): Promise<void> {
    try {
      const message = await this.sink.append(path, events);
      if (message) this.sink.report(message);
    } catch (err) {
      // Not written: the events go back to the front of the queue for a retry.
      this.queue = [...events.map((event) => ({ path, event })), ...this.queue];
      this.sink.report(err);
      this.schedule();
    }
  }

  private schedule(): void {
    this.timer ??= setTimeout(() => {
      this.timer = null;
      void this.flush();
    }, JOURNAL_DELAY_MS);
  }

  private cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
