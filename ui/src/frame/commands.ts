// The frame's commands: documents, the window, the language and the overlays
// the frame itself shows, registered in the page's command table.
import type { CommandTable } from "../commands/table";
import type { Shell } from "./controller";
import { runUpdate } from "./update";

export function registerFrameCommands(commands: CommandTable, shell: Shell): void {
  commands.register({
    new: () => void shell.newDocument(),
    open: () => void shell.openDocument(),
    recent: () => shell.openRecent(),
    "close-doc": () => void shell.closeDocument(),
    "reveal-doc": () => shell.revealDocument(),
    lang: () => shell.toggleLang(),
    zen: () => shell.toggleZen(),
    about: () => void shell.openAbout(),
    update: () => void runUpdate(shell),
    vim: () => shell.setVim(!shell.view.get().vim),
    idea: () => void shell.openCapture(),
    question: () => void shell.openCapture(),
    help: () => shell.openOverlay({ kind: "help" }),
    find: () => shell.openOverlay({ kind: "find" }),
    provenance: () => shell.openOverlay({ kind: "provenance" }),
  });
}
