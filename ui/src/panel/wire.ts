// Where the side panel meets the rest of the page: one panel per workbench,
// the palette commands it serves, the "discussion-event" stream and the
// session's requests to list the materials again.
import type { Workbench } from "../palette/workbench";
import type { Listen } from "../frame/events";
import { Collector } from "./collecting";
import { SidePanel } from "./panel";
import { armDistill, discuss, onDiscussionEvent, spawn } from "./talk";

export const PANEL_COMMANDS = [
  "discuss", "research", "reverse-outline", "audit", "collect", "materials", "distill", "reanchor", "delete-material", "close-panel",
] as const;
export type PanelCommand = (typeof PANEL_COMMANDS)[number];

interface Parts {
  readonly panel: SidePanel;
  readonly collector: Collector;
}

const parts = new WeakMap<Workbench, Parts>();

function partsOf(bench: Workbench): Parts {
  let p = parts.get(bench);
  if (!p) {
    const panel = new SidePanel(bench);
    p = { panel, collector: new Collector(panel) };
    parts.set(bench, p);
  }
  return p;
}

export function panelOf(bench: Workbench): SidePanel {
  return partsOf(bench).panel;
}

export function collectorOf(bench: Workbench): Collector {
  return partsOf(bench).collector;
}

/** Connects the panel at start: events from the back end, and list refreshes the session asks for. */
export function attachPanel(bench: Workbench, listen: Listen | null): void {
  const panel = panelOf(bench);
  bench.shell.materialsChanged = () => void panel.refresh();
  if (listen) listen("discussion-event", (ev) => onDiscussionEvent(panel, ev));
}

export function runPanelCommand(bench: Workbench, id: PanelCommand, target?: string): void {
  const { panel, collector } = partsOf(bench);
  switch (id) {
    case "materials":
      void panel.showList();
      return;
    case "discuss":
      void discuss(panel);
      return;
    case "research":
    case "reverse-outline":
    case "audit":
      void spawn(panel, id);
      return;
    case "collect":
      void collector.open();
      return;
    case "distill":
      return armDistill(panel);
    case "reanchor":
      if (target !== undefined) void panel.moveTo(target);
      return;
    case "delete-material":
      return panel.askDelete();
    case "close-panel":
      if (panel.isOpen) return panel.close();
      // The proofreading panel shares the pane; closing empties it all the same.
      bench.shell.view.update({ paneSlot: "none", panelFocus: false });
      if (bench.shell.view.get().writing) bench.writer?.editor.focus();
      return;
  }
}
