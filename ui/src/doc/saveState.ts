// The save state shown by the top bar's save mark, and how each event moves it.

export type SaveState = "none" | "saved" | "dirty" | "saving" | "failed";

/** Any local change: "dirty", except that a running save keeps "saving". */
export function afterChange(state: SaveState): SaveState {
  return state === "saving" ? state : "dirty";
}

export interface Leftovers {
  readonly bodiesOwed: boolean;
  readonly materialsOwed: boolean;
  readonly materialsPending: boolean;
  readonly titleDiffers: boolean;
  readonly renamesPending: boolean;
}

/** The state after an automatic save, judged by what is still not with the back end. */
export function afterAutoSave(ok: boolean, left: Leftovers): SaveState {
  if (!ok || left.bodiesOwed || left.materialsOwed) return "failed";
  if (left.materialsPending || left.titleDiffers || left.renamesPending) return "dirty";
  return "saved";
}

export type FullSaveOutcome = "ok" | "failed" | "unsettled";

/** A full save that succeeded but never settled reports "dirty", not "saved". */
export function afterFullSave(outcome: FullSaveOutcome): SaveState {
  switch (outcome) {
    case "ok":
      return "saved";
    case "failed":
      return "failed";
    case "unsettled":
      return "dirty";
  }
}

/** The top bar's mark for each state ("⚠" is followed by the failed word). */
export function saveMark(state: SaveState): string {
  switch (state) {
    case "none":
      return "";
    case "saved":
      return "●";
    case "dirty":
      return "○";
    case "saving":
      return "◐";
    case "failed":
      return "⚠";
  }
}
