// The proofreading panel's own keys (none with Ctrl, Alt or Meta).
export type PanelAction =
  | { readonly kind: "close" }
  | { readonly kind: "move"; readonly by: number }
  | { readonly kind: "first" }
  | { readonly kind: "last" }
  | { readonly kind: "accept"; readonly pick: number }
  | { readonly kind: "ignore" }
  | { readonly kind: "all" }
  | { readonly kind: "rescan" }
  | { readonly kind: "palette" };

export interface PanelPress {
  readonly key: string;
  readonly ctrl: boolean;
  readonly alt: boolean;
  readonly meta: boolean;
}

export function panelKey(p: PanelPress): PanelAction | null {
  if (p.ctrl || p.alt || p.meta) return null;
  if (/^[1-9]$/.test(p.key)) return { kind: "accept", pick: Number(p.key) - 1 };
  switch (p.key) {
    case "Escape":
      return { kind: "close" };
    case "j":
    case "ArrowDown":
      return { kind: "move", by: 1 };
    case "k":
    case "ArrowUp":
      return { kind: "move", by: -1 };
    case "g":
      return { kind: "first" };
    case "G":
      return { kind: "last" };
    case "y":
    case "Enter":
      return { kind: "accept", pick: 0 };
    case "d":
    case "x":
      return { kind: "ignore" };
    case "a":
      return { kind: "all" };
    case "r":
      return { kind: "rescan" };
    case "/":
      return { kind: "palette" };
    default:
      return null;
  }
}
