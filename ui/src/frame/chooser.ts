// The behaviour shared by every chooser (paste source, confirmations, conflict,
// recent documents): numbered options, a highlighted default, and keys that
// move, pick or cancel. Key reading is pure so it is tested without a DOM.

export interface ChooserOption {
  readonly id: string;
  readonly label: string;
  readonly hotkey?: string;
}

export interface ChooserKey {
  readonly key: string;
  readonly ctrl?: boolean;
  readonly meta?: boolean;
  readonly composing?: boolean;
}

export type ChooserAction =
  | { readonly kind: "none" }
  | { readonly kind: "move"; readonly index: number }
  | { readonly kind: "pick"; readonly index: number }
  | { readonly kind: "cancel" };

const BACK = new Set(["ArrowLeft", "ArrowUp", "k", "h"]);
const FORWARD = new Set(["ArrowRight", "ArrowDown", "Tab", "j", "l"]);

export function chooserKey(
  options: readonly ChooserOption[],
  highlighted: number,
  key: ChooserKey,
  disabled = false,
): ChooserAction {
  const n = options.length;
  if (disabled || key.composing) return { kind: "none" };
  // Ctrl+. is the Linux form of the "dismiss" chord.
  if (key.key === "Escape" || ((key.ctrl || key.meta) && key.key === ".")) return { kind: "cancel" };
  if (n === 0) return { kind: "none" };
  if (key.ctrl || key.meta) return { kind: "none" };
  if (key.key === "Enter") return { kind: "pick", index: highlighted };
  if (/^[1-9]$/.test(key.key)) {
    const index = Number(key.key) - 1;
    return index < n ? { kind: "pick", index } : { kind: "none" };
  }
  const hot = options.findIndex((o) => o.hotkey !== undefined && o.hotkey === key.key);
  if (hot >= 0) return { kind: "pick", index: hot };
  if (BACK.has(key.key)) return { kind: "move", index: (highlighted - 1 + n) % n };
  if (FORWARD.has(key.key)) return { kind: "move", index: (highlighted + 1) % n };
  if (key.key === "g") return { kind: "move", index: 0 };
  if (key.key === "G") return { kind: "move", index: n - 1 };
  return { kind: "none" };
}
