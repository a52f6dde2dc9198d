// The keyboard always has a home. Closing a panel, an overlay or a notice can
// remove or blur the element that held the focus, and the browser then leaves
// it on the page body, where typing and Ctrl+Z do nothing until a click. After
// a loss the writer did not cause with the pointer, the focus goes back to the
// element that last held it while that is still shown, else to the place the
// current mode keeps it (the editor in write mode).

export interface FocusHome {
  /** Changes that may take the focused element away (views, panels, notices). */
  subscribe(listener: () => void): () => void;
  /** While true the keyboard stays where it is (a transition runs, an overlay reads the keys). */
  paused(): boolean;
  /** Gives the keyboard to the current mode's place, if it has one. */
  fallback(): void;
}

export function keepFocus(home: FocusHome, doc: Document = document): () => void {
  let last: HTMLElement | null = null;
  // A press moves the focus in the task of its pointerdown: that move is the writer's own.
  let pressing = false;
  /** The writer clicked the focus away: it stays off until something takes it again. */
  let released = false;
  let pending = false;
  let wasPaused = home.paused();

  const lost = () => {
    const active = doc.activeElement;
    return active === null || active === doc.body || active === doc.documentElement;
  };
  const check = () => {
    pending = false;
    if (released || !lost() || doc.visibilityState === "hidden" || home.paused()) return;
    if (last && shown(last)) last.focus({ preventScroll: true });
    if (lost()) home.fallback();
  };
  // After the browser and the page's own effects had their turn.
  const soon = () => {
    if (pending) return;
    pending = true;
    setTimeout(check, 0);
  };

  // What an overlay focuses is its own: the place to go back to is the one before it.
  const onFocusIn = (e: FocusEvent) => {
    released = false;
    if (e.target instanceof HTMLElement && e.target !== doc.body && !home.paused()) last = e.target;
  };
  // Back at once when the overlay or transition ends, before a key can follow,
  // to the field the writer was typing in (a clicked button is no such place).
  const changed = () => {
    const paused = home.paused();
    if (wasPaused && !paused && last && takesText(last) && shown(last) && doc.activeElement !== last) last.focus({ preventScroll: true });
    wasPaused = paused;
    soon();
  };
  const onFocusOut = (e: FocusEvent) => {
    if (e.relatedTarget !== null) return;
    if (pressing) released = true;
    else soon();
  };
  const onPointer = () => {
    pressing = true;
    setTimeout(() => {
      pressing = false;
    }, 0);
  };
  doc.addEventListener("focusin", onFocusIn, true);
  doc.addEventListener("focusout", onFocusOut, true);
  doc.addEventListener("pointerdown", onPointer, true);
  const unsubscribe = home.subscribe(changed);
  return () => {
    unsubscribe();
    doc.removeEventListener("focusin", onFocusIn, true);
    doc.removeEventListener("focusout", onFocusOut, true);
    doc.removeEventListener("pointerdown", onPointer, true);
  };
}

/** Still in the page and drawn: a hidden pane's element must not take the keys back. */
function shown(el: HTMLElement): boolean {
  return el.isConnected && el.closest("[aria-hidden='true'], [inert]") === null && el.getClientRects().length > 0;
}

function takesText(el: HTMLElement): boolean {
  return el.isContentEditable || el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement;
}
