// The open document's permission for web pictures, as the back end keeps it,
// and the pictures it fetched. Each document starts without: the permission
// is asked for again whenever another document is installed.
import { invoke } from "../bridge/bridge";
import type { WebPictures } from "./display";

const FETCHES_AT_ONCE = 2;

/** Runs at most `limit` jobs at a time, the others in turn. */
class Limiter {
  private running = 0;
  private readonly waiting: (() => void)[] = [];

  constructor(private readonly limit: number) {}

  async run<T>(job: () => Promise<T>): Promise<T> {
    if (this.running >= this.limit) await new Promise<void>((go) => this.waiting.push(go));
    this.running += 1;
    try {
      return await job();
    } finally {
      this.running -= 1;
      this.waiting.shift()?.();
    }
  }
}

export class DocumentWebPictures implements WebPictures {
  private path: string | null = null;
  private on = false;
  private readonly loaded = new Map<string, Promise<string>>();
  // A slow site must not take the connections and workers that saves need.
  private readonly fetching = new Limiter(FETCHES_AT_ONCE);

  constructor(
    /** the display must redraw: the permission changed */
    private readonly changed: () => void,
    private readonly failed: (err: unknown) => void,
  ) {}

  /** Follows the installed document; nothing shows until the back end answers that it may. */
  follow(path: string | null): void {
    if (path === this.path) return;
    this.path = path;
    this.loaded.clear();
    if (this.on) {
      this.on = false;
      this.changed();
    }
    if (path === null) return;
    invoke("doc_remote_images", {}).then(
      (on) => this.settle(path, on),
      () => {},
    );
  }

  allowed(): boolean {
    return this.on;
  }

  allow(): void {
    void this.set(true);
  }

  /** Asks the back end to keep the choice; answers whether it did (a failure is reported). */
  async set(on: boolean): Promise<boolean> {
    const path = this.path;
    if (path === null) return false;
    try {
      this.settle(path, await invoke("doc_allow_remote_images", { allow: on }));
      return true;
    } catch (err) {
      this.failed(err);
      return false;
    }
  }

  load(url: string): Promise<string> {
    let known = this.loaded.get(url);
    if (!known) {
      known = this.fetching.run(() => invoke("doc_remote_image", { url }));
      // A failure is not remembered: the next drawing asks again.
      known.catch(() => this.loaded.delete(url));
      this.loaded.set(url, known);
    }
    return known;
  }

  private settle(path: string, on: boolean): void {
    if (path !== this.path || on === this.on) return;
    this.on = on;
    this.loaded.clear();
    this.changed();
  }
}
