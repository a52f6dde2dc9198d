// The back end's events as the shell handles them.
import type { Events } from "../bridge/commands";
import type { Listen } from "../bridge/listen";
import { onExternalChange } from "../doc/external";
import { onDocRefresh } from "../doc/session";
import { onDocMoved } from "../doc/ownership";
import { fullSave } from "../doc/fullSave";
import type { Shell } from "./controller";
import { onAppExiting, onAppExitingFinal, onQuitSlow } from "./exit";
import { onUpdateProgress } from "./update";

export function runMenuCommand(shell: Shell, id: Events["menu-cmd"]): void {
  switch (id) {
    case "new":
      void shell.newDocument();
      return;
    case "open":
      void shell.openDocument();
      return;
    case "save":
      void shell.save();
      return;
    case "close-doc":
      void shell.closeDocument();
      return;
    case "reveal-doc":
      shell.revealDocument();
      return;
  }
}

export function attachEvents(shell: Shell, listen: Listen): () => void {
  const stops = [
    listen("menu-cmd", (id) => runMenuCommand(shell, id)),
    listen("app-exiting", () => void onAppExiting(shell)),
    listen("app-exiting-final", () => void onAppExitingFinal(shell)),
    listen("quit-slow", () => onQuitSlow(shell)),
    listen("update-progress", (p) => onUpdateProgress(shell, p)),
    listen("vokko-mask", (p) => shell.view.update({ masked: p.masked })),
    listen("doc-external-change", (p) => onExternalChange(shell.session, p)),
    listen("doc-refresh", (snap) => onDocRefresh(shell.session, snap)),
    listen("doc-moved", (ev) => void onDocMoved(shell.session, ev)),
  ];
  return () => stops.forEach((stop) => stop());
}

/** The page going to the background saves, unless a conflict or a switch is in the way. */
export function pageHidden(shell: Shell): void {
  const { session } = shell;
  if (session.index && !session.hold.held && !session.queue.busy) void fullSave(session);
}
