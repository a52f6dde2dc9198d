// View settings carried from node to node (raw view, focus view) and the
// signal that the node map was replaced, as editor state so every layer
// rebuilds in the same transaction.
import { StateEffect, StateField } from "@codemirror/state";
import type { Transaction } from "@codemirror/state";

export type FocusView = "off" | "para" | "sent";

export interface ViewOptions {
  readonly raw: boolean;
  readonly focus: FocusView;
}

export const setViewOptions = StateEffect.define<Partial<ViewOptions>>();

/** Dispatched after a snapshot install so embed cards and link styles refresh. */
export const nodeMapChanged = StateEffect.define<null>();

export const viewOptions = StateField.define<ViewOptions>({
  create: () => ({ raw: false, focus: "off" }),
  update(value, tr) {
    for (const e of tr.effects) if (e.is(setViewOptions)) value = { ...value, ...e.value };
    return value;
  },
});

/** True when a transaction carries either of this folder's effects. */
export function touchesDisplay(tr: Transaction): boolean {
  return tr.effects.some((e) => e.is(setViewOptions) || e.is(nodeMapChanged));
}
