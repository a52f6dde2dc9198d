// Deciding what an external-change event means for the open document, and
// serialising the conflict-hold requests sent to the back end.

export interface ExternalChange {
  readonly path?: string;
  readonly epoch: number;
}

export interface OpenDoc {
  readonly path: string;
  readonly epoch: number;
}

export type ExternalAction = "ignore" | "defer" | "now";

export function classifyExternalChange(open: OpenDoc | null, ev: ExternalChange): ExternalAction {
  if (!open) return "ignore";
  // An event without a path counts as the open document's.
  if (ev.path !== undefined && ev.path !== open.path) return "ignore";
  if (ev.epoch < open.epoch) return "ignore";
  return ev.epoch > open.epoch ? "defer" : "now";
}

/** Only the newest deferred event is remembered. */
export function keepNewest(held: ExternalChange | null, ev: ExternalChange): ExternalChange {
  return held && held.epoch >= ev.epoch ? held : ev;
}

export interface LocalWork {
  readonly editorUnsent: boolean;
  readonly bodyInFlight: boolean;
  readonly bodyOwed: boolean;
  readonly materialPending: boolean;
  readonly materialOwed: boolean;
  readonly mutationInFlight: boolean;
  readonly titleDiffers: boolean;
  readonly renamePending: boolean;
  readonly saveState: "none" | "saved" | "dirty" | "saving" | "failed";
}

/** Work the writer would lose if the disk version were installed now. */
export function localWorkPending(w: LocalWork): boolean {
  return (
    w.editorUnsent || w.bodyInFlight || w.bodyOwed || w.materialPending || w.materialOwed ||
    w.mutationInFlight || w.titleDiffers || w.renamePending ||
    w.saveState === "dirty" || w.saveState === "saving" || w.saveState === "failed"
  );
}

/**
 * Hold requests run one after another; a request is dropped when a newer one
 * was made or the epoch moved on before its turn. Asking marks the conflict
 * held at once; the flag then follows the back end's answer, and a failed
 * request leaves it held.
 */
export class HoldChain {
  private chain: Promise<unknown> = Promise.resolve();
  private generation = 0;
  held = false;

  constructor(
    private readonly send: (held: boolean, epoch: number) => Promise<unknown>,
    private readonly currentEpoch: () => number | null,
  ) {}

  /** Resolves true when the back end took this request. */
  request(held: boolean, epoch: number): Promise<boolean> {
    const gen = ++this.generation;
    if (held) this.held = true;
    const result = this.chain.then(async () => {
      if (gen !== this.generation || this.currentEpoch() !== epoch) return false;
      try {
        await this.send(held, epoch);
        if (gen === this.generation) this.held = held;
        return true;
      } catch {
        this.held = true;
        return false;
      }
    });
    this.chain = result;
    return result;
  }

  /** A document switch or a reload clears the flag and disarms older requests. */
  reset(): void {
    this.generation += 1;
    this.held = false;
  }
}
