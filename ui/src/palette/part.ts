// The command palette as components reach it.
import { part } from "../state/part";
import { useStore } from "../state/store";
import type { CommandPalette } from "./controller";

export const palettePart = part<CommandPalette>("the command palette");
export const usePalette = palettePart.use;

export function usePaletteState() {
  return useStore(usePalette().state);
}
