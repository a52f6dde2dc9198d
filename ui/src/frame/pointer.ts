// Hover lights a row only when the pointer really moved. A list that changes
// under a resting pointer (an overlay opening, the palette filtering as the
// writer types) makes the browser report the row now under it; lighting that
// row would quietly change what Enter runs.

/** A mouse event of a real move; the browser's own re-targeting reports no movement. */
export function pointerMoved(e: { readonly movementX: number; readonly movementY: number }): boolean {
  return e.movementX !== 0 || e.movementY !== 0;
}
