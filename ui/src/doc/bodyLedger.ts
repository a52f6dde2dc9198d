// Body writes owed to the back end. Each node keeps a sequence number, so only
// the newest write of a node can become owed; the generation makes answers to
// writes from before a reset (another document, a reload) harmless.

export interface BodyWrite {
  readonly node: string;
  readonly body: string;
  readonly generation: number;
  readonly epoch: number | null;
  readonly seq: number;
}

export class BodyLedger {
  private gen = 0;
  private readonly seqs = new Map<string, number>();
  private readonly owed = new Map<string, BodyWrite>();

  get generation(): number {
    return this.gen;
  }

  /** A new sequence number for the node; its older owed write is superseded. */
  capture(node: string): number {
    const seq = (this.seqs.get(node) ?? 0) + 1;
    this.seqs.set(node, seq);
    this.owed.delete(node);
    return seq;
  }

  /** Builds a fresh write of the editor's text (captures a sequence number). */
  write(node: string, body: string, epoch: number | null): BodyWrite {
    return { node, body, epoch, generation: this.gen, seq: this.capture(node) };
  }

  isCurrent(write: BodyWrite): boolean {
    return write.generation === this.gen;
  }

  /** Keeps a failed write as owed if it is still the node's newest. */
  hold(write: BodyWrite): boolean {
    if (!this.isCurrent(write) || this.seqs.get(write.node) !== write.seq) return false;
    this.owed.set(write.node, write);
    return true;
  }

  get behind(): boolean {
    return this.owed.size > 0;
  }

  get owedCount(): number {
    return this.owed.size;
  }

  owedFor(node: string): BodyWrite | undefined {
    return this.owed.get(node);
  }

  take(): BodyWrite | undefined {
    const first = this.owed.values().next();
    if (first.done) return undefined;
    this.owed.delete(first.value.node);
    return first.value;
  }

  /** The owed writes now belong to `epoch` (the same document, opened again). */
  rebase(epoch: number): void {
    for (const [node, w] of this.owed) this.owed.set(node, { ...w, epoch });
  }

  reset(): void {
    this.gen += 1;
    this.seqs.clear();
    this.owed.clear();
  }
}
