// The history's commands, registered in the page's command table.
import type { CommandTable } from "../commands/table";
import type { Writing } from "../editor/writing";
import { openDocumentHistory, openHistory } from "./restore";

export function registerHistoryCommands(commands: CommandTable, w: Writing): void {
  commands.register({ history: () => openHistory(w), "doc-history": () => openDocumentHistory(w) });
}
