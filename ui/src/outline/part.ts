// The outline as components reach it.
import { part } from "../state/part";
import { useStore } from "../state/store";
import type { Outline } from "./outline";

export const outlinePart = part<Outline>("the outline");
export const useOutline = outlinePart.use;

export function useOutlineState() {
  return useStore(useOutline().state);
}
