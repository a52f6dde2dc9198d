import type { Link } from "./link";

/** How commands reach the back end and how its events come back. */
export interface Transport {
  readonly kind: "window" | "browser" | "none";
  /** Whether the back end can be reached; absent where it always can (the window's own process). */
  readonly link?: Link;
  /** Appended to local-file addresses (browser mode's token). */
  readonly assetQuery?: string;
  invoke(command: string, args: object): Promise<unknown>;
  /** Sends a file's bytes as the body of `command` with `params` in the query (browser mode only). */
  upload?(command: string, params: Record<string, string>, body: Blob): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  /**
   * Sends a command from a page that is being closed: the request outlives
   * the page and nobody reads the answer. Absent where closing the page goes
   * through the back end's own exit (the window).
   */
  sendOnUnload?(command: string, args: object): boolean;
}

/** A plain static preview: no back end, so every call is skipped. */
export const noTransport: Transport = {
  kind: "none",
  invoke: (command) => Promise.reject(new Error(`no back end for ${command}`)),
  listen: () => () => {},
};

/** Handlers per event name, shared by the transports that fan events out. */
export class EventHub {
  private readonly handlers = new Map<string, Set<(payload: unknown) => void>>();

  add(event: string, handler: (payload: unknown) => void): () => void {
    let set = this.handlers.get(event);
    if (!set) this.handlers.set(event, (set = new Set()));
    set.add(handler);
    return () => set.delete(handler);
  }

  has(event: string): boolean {
    return (this.handlers.get(event)?.size ?? 0) > 0;
  }

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.handlers.get(event) ?? [])]) {
      try {
        handler(payload);
      } catch (e) {
        console.error(`handler of ${event} failed`, e);
      }
    }
  }
}
