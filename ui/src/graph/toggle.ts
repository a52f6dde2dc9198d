// Opening and closing the graph's pane: the same command closes it again, and
// it never takes the pane from the side panel.
import type { Shell } from "../frame/controller";

export function toggleGraph(shell: Shell): void {
  const slot = shell.view.get().paneSlot;
  if (slot === "graph") shell.view.update({ paneSlot: "none" });
  else if (slot !== "panel") shell.view.update({ paneSlot: "graph", panelFocus: false });
}

export function closeGraph(shell: Shell): void {
  if (shell.view.get().paneSlot === "graph") shell.view.update({ paneSlot: "none" });
}
