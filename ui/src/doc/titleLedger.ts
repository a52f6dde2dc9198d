// Titles the writer typed that the back end has not confirmed yet, per node.

export class TitleLedger {
  private readonly pending = new Map<string, string>();

  record(node: string, title: string): void {
    this.pending.set(node, title);
  }

  get(node: string): string | undefined {
    return this.pending.get(node);
  }

  /** Clears the entry only if no newer title was typed meanwhile. */
  confirm(node: string, title: string): void {
    if (this.pending.get(node) === title) this.pending.delete(node);
  }

  entries(): IterableIterator<[string, string]> {
    return this.pending.entries();
  }

  get any(): boolean {
    return this.pending.size > 0;
  }

  reset(): void {
    this.pending.clear();
  }
}
