// A tiny observable value and the hook that lets React components read it.
import { useSyncExternalStore } from "react";

export class Store<T> {
  private listeners = new Set<() => void>();

  constructor(private value: T) {}

  get(): T {
    return this.value;
  }

  set(next: T): void {
    if (Object.is(next, this.value)) return;
    this.value = next;
    for (const l of [...this.listeners]) l();
  }

  update(patch: Partial<T>): void {
    this.set({ ...this.value, ...patch });
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
}

export interface Subscribable {
  subscribe(listener: () => void): () => void;
}

/** Reads a value of any subscribable source, redrawing when it announces a change. */
export function useSubscribed<T>(source: Subscribable, read: () => T): T {
  return useSyncExternalStore((l) => source.subscribe(l), read, read);
}

export function useStore<T>(store: Store<T>): T {
  return useSyncExternalStore(store.subscribe, () => store.get(), () => store.get());
}
