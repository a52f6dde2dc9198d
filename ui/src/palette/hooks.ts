// How components reach the workbench (outline, palette) of the one shell.
import { useShell } from "../frame/hooks";
import { useStore } from "../state/store";
import { workbenchOf, type Workbench } from "./workbench";

export function useWorkbench(): Workbench {
  return workbenchOf(useShell());
}

export function useOutlineState() {
  return useStore(useWorkbench().outline.state);
}

export function usePaletteState() {
  return useStore(useWorkbench().palette);
}
