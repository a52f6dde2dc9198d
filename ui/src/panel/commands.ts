// Where the side panel meets the rest of the page: the commands it serves in
// the command table and the "discussion-event" stream.
import type { Listen } from "../bridge/listen";
import type { CommandTable } from "../commands/table";
import type { Collector } from "./collecting";
import type { SidePanel } from "./panel";
import { armDistill, discuss, onDiscussionEvent, spawn } from "./talk";

export function registerPanelCommands(commands: CommandTable, panel: SidePanel, collector: Collector): void {
  commands.register({
    materials: () => void panel.showList(),
    discuss: () => void discuss(panel),
    research: () => void spawn(panel, "research"),
    "reverse-outline": () => void spawn(panel, "reverse-outline"),
    audit: () => void spawn(panel, "audit"),
    collect: () => void collector.open(),
    distill: () => armDistill(panel),
    reanchor: (target) => {
      if (target !== undefined) void panel.moveTo(target);
    },
    "delete-material": () => panel.askDelete(),
    "close-panel": () => {
      if (panel.isOpen) return panel.close();
      // The proofreading panel shares the pane; closing empties it all the same.
      panel.shell.view.update({ paneSlot: "none", panelFocus: false });
      if (panel.shell.view.get().writing) panel.writer?.editor.focus();
    },
  });
}

/** The back end's discussion events reach the panel. */
export function followDiscussions(panel: SidePanel, listen: Listen): void {
  listen("discussion-event", (ev) => onDiscussionEvent(panel, ev));
}
