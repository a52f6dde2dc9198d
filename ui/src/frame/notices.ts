// The single transient notice. Showing one replaces the current one and
// restarts the timer; text that carries the writer's own words stays 20 s.

export const NOTICE_MS = 4000;
export const HOLDS_TEXT_MS = 20000;

export interface Notice {
  readonly id: number;
  readonly text: string;
  readonly holdsText: boolean;
  readonly ms: number;
}

export class NoticeStore {
  private current: Notice | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private seq = 0;
  private readonly listeners = new Set<() => void>();

  get notice(): Notice | null {
    return this.current;
  }

  show(text: string, ms = NOTICE_MS, holdsText = false): void {
    if (this.timer !== null) clearTimeout(this.timer);
    const duration = holdsText ? Math.max(ms, HOLDS_TEXT_MS) : ms;
    this.current = { id: ++this.seq, text, holdsText, ms: duration };
    this.timer = setTimeout(() => this.dismiss(), duration);
    this.emit();
  }

  dismiss(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.current = null;
    this.emit();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private emit(): void {
    for (const l of [...this.listeners]) l();
  }
}
