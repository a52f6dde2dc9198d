// Whether the back end can be reached, as the transport last saw it: a
// request that could not be made, or the event stream dropping, says it is
// gone; any answer or the stream opening again says it is back. The page
// reacts to the change (shows it, keeps the text, resends what is owed).
import { CommandError } from "./envelope";

export type LinkState = "up" | "down";

/** A command that never reached a back end that could answer it (refused connection, a stranger's token). */
export class TransportError extends CommandError {
  constructor(message: string) {
    super(message);
    this.name = "TransportError";
  }
}

export function isTransportError(err: unknown): boolean {
  return err instanceof TransportError;
}

export class Link {
  private current: LinkState = "up";
  private readonly listeners = new Set<(state: LinkState) => void>();

  get state(): LinkState {
    return this.current;
  }

  set(state: LinkState): void {
    if (state === this.current) return;
    this.current = state;
    for (const l of [...this.listeners]) l(state);
  }

  subscribe(listener: (state: LinkState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}
