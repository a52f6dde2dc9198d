// The graph's one command, registered in the page's command table.
import type { CommandTable } from "../commands/table";
import type { Shell } from "../frame/controller";
import { toggleGraph } from "./toggle";

export function registerGraphCommands(commands: CommandTable, shell: Shell): void {
  commands.register({ graph: () => toggleGraph(shell) });
}
