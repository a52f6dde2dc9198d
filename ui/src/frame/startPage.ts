// The start page's actions and keys: resume the last file, new, open, then
// the recent list (without the last file) numbered from 1.
import type { RecentEntry } from "./settings";
import { fileName } from "./settings";

export type StartAction =
  | { readonly kind: "resume"; readonly path: string; readonly name: string }
  | { readonly kind: "new" }
  | { readonly kind: "open" }
  | { readonly kind: "recent"; readonly path: string; readonly name: string; readonly number: number };

export function startActions(lastFile: string | null, recent: readonly RecentEntry[]): StartAction[] {
  const out: StartAction[] = [];
  if (lastFile) out.push({ kind: "resume", path: lastFile, name: fileName(lastFile) });
  out.push({ kind: "new" }, { kind: "open" });
  recent
    .filter((e) => e.path !== lastFile)
    .forEach((e, i) => out.push({ kind: "recent", path: e.path, name: e.name, number: i + 1 }));
  return out;
}

export interface StartKey {
  readonly key: string;
  readonly modifier: boolean;
  readonly composing: boolean;
  readonly overlayOpen: boolean;
}

export type StartCommand =
  | { readonly kind: "none" }
  | { readonly kind: "move"; readonly index: number }
  | { readonly kind: "run"; readonly index: number }
  | { readonly kind: "forget"; readonly path: string };

const DOWN = new Set(["ArrowDown", "j", "l"]);
const UP = new Set(["ArrowUp", "k", "h"]);

export function startKey(actions: readonly StartAction[], highlighted: number, k: StartKey): StartCommand {
  if (k.overlayOpen || k.modifier || k.composing || actions.length === 0) return { kind: "none" };
  const last = actions.length - 1;
  if (/^[1-9]$/.test(k.key)) {
    const index = actions.findIndex((a) => a.kind === "recent" && a.number === Number(k.key));
    return index >= 0 ? { kind: "run", index } : { kind: "none" };
  }
  if (DOWN.has(k.key)) return { kind: "move", index: Math.min(last, highlighted + 1) };
  if (UP.has(k.key)) return { kind: "move", index: Math.max(0, highlighted - 1) };
  if (k.key === "g") return { kind: "move", index: 0 };
  if (k.key === "G") return { kind: "move", index: last };
  if (k.key === "Enter") return { kind: "run", index: highlighted };
  if (k.key === "n") return { kind: "run", index: actions.findIndex((a) => a.kind === "new") };
  if (k.key === "o") return { kind: "run", index: actions.findIndex((a) => a.kind === "open") };
  if (k.key === "x" || k.key === "Backspace" || k.key === "Delete") {
    const a = actions[highlighted];
    if (a && (a.kind === "recent" || a.kind === "resume")) return { kind: "forget", path: a.path };
  }
  return { kind: "none" };
}
