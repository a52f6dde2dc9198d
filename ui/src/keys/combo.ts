// Reading a key press into a combo string: held modifiers in the order
// Mod, Ctrl, Shift, Alt, then the key (one character lower-cased, else its
// name), joined by "+". On Linux the Ctrl key is Mod.

export interface KeyPress {
  readonly key: string;
  readonly ctrl: boolean;
  readonly shift: boolean;
  readonly alt: boolean;
  readonly meta: boolean;
  /** Input composition (IME) is running: never a command. */
  readonly composing: boolean;
}

const MODIFIERS = new Set(["Control", "Shift", "Alt", "Meta", "AltGraph", "OS", "Super", "Hyper", "CapsLock"]);

export function readCombo(k: KeyPress): string | null {
  // "Process" and "Unidentified" arrive while an input method composes.
  if (k.composing || k.key === "Process" || k.key === "Unidentified" || k.key === "Dead") return null;
  if (MODIFIERS.has(k.key)) return null;
  const parts: string[] = [];
  if (k.ctrl) parts.push("Mod");
  if (k.meta) parts.push("Meta");
  if (k.shift) parts.push("Shift");
  if (k.alt) parts.push("Alt");
  parts.push(k.key.length === 1 ? k.key.toLowerCase() : k.key === " " ? "Space" : k.key);
  return parts.join("+");
}

/** Binding strings use "Ctrl" for the physical Control key; on Linux that is Mod. */
export function linuxCombo(combo: string): string {
  return combo
    .split(" ")
    .map((part) => part.replace(/(^|\+)Ctrl\+/, "$1Mod+"))
    .join(" ");
}
