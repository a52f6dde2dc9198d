// The document transition queue: switches, reloads and quitting run one after
// another, and while one runs the interface is frozen and document-changing
// commands are refused. Mutations in flight are tracked so a transition can
// wait for them before it leaves the document.

export interface FreezeHooks {
  freeze(): void;
  unfreeze(): void;
}

const DRAIN_ROUNDS = 4;

export class TransitionQueue {
  private depth = 0;
  private seals = 0;
  private chain: Promise<unknown> = Promise.resolve();
  private readonly inFlight = new Set<Promise<unknown>>();
  private waiters: (() => void)[] = [];

  constructor(private readonly hooks: FreezeHooks) {}

  get busy(): boolean {
    return this.depth > 0;
  }

  get mutationsInFlight(): boolean {
    return this.inFlight.size > 0;
  }

  run<T>(task: () => Promise<T>): Promise<T> {
    this.enter();
    const result = this.chain.then(task);
    this.chain = result.then(
      () => this.leave(),
      () => this.leave(),
    );
    return result;
  }

  track<T>(promise: Promise<T>): Promise<T> {
    this.inFlight.add(promise);
    const done = () => void this.inFlight.delete(promise);
    promise.then(done, done);
    return promise;
  }

  /** Runs a document-changing command unless a transition runs (then answers null). */
  guard<T>(command: () => Promise<T>, onBusy: () => void): Promise<T> | null {
    if (this.busy) {
      onBusy();
      return null;
    }
    return this.track(command());
  }

  /** Waits for tracked mutations, again while new ones keep appearing. */
  async drain(): Promise<void> {
    for (let round = 0; round < DRAIN_ROUNDS && this.inFlight.size > 0; round++) {
      await Promise.allSettled([...this.inFlight]);
    }
  }

  idle(): Promise<void> {
    if (this.depth === 0) return Promise.resolve();
    return new Promise((resolve) => this.waiters.push(resolve));
  }

  /** Quitting: keeps the queue busy for good, unless the quit is called off. */
  seal(): void {
    this.seals += 1;
    this.enter();
  }

  unseal(): void {
    if (this.seals === 0) return;
    this.seals -= 1;
    this.leave();
  }

  /** A quit went through but the page lives on (a browser tab whose server ended). */
  get sealed(): boolean {
    return this.seals > 0;
  }

  private enter(): void {
    this.depth += 1;
    if (this.depth === 1) this.hooks.freeze();
  }

  private leave(): void {
    if (this.depth === 0) return;
    this.depth -= 1;
    if (this.depth > 0) return;
    this.hooks.unfreeze();
    const waiters = this.waiters;
    this.waiters = [];
    for (const w of waiters) w();
  }
}
