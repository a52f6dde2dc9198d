// Promise chains per key (renames per node, material updates per material):
// work on one key runs in order, different keys run side by side.

export class KeyedChains<T> {
  private readonly tails = new Map<string, Promise<T>>();

  /** Runs after the key's previous task; the key is forgotten once its chain is idle. */
  run(key: string, task: () => Promise<T>): Promise<T> {
    const previous = this.tails.get(key) ?? Promise.resolve();
    const next = previous.then(task, task);
    this.tails.set(key, next);
    const forget = () => {
      if (this.tails.get(key) === next) this.tails.delete(key);
    };
    next.then(forget, forget);
    return next;
  }

  /** The last task of the key, if one is still running. */
  tail(key: string): Promise<T> | undefined {
    return this.tails.get(key);
  }

  get busy(): boolean {
    return this.tails.size > 0;
  }

  async settled(): Promise<void> {
    await Promise.allSettled([...this.tails.values()]);
  }
}
