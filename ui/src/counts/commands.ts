// The counts' one command, registered in the page's command table.
import type { CommandTable } from "../commands/table";
import type { Targets } from "./targets";

export function registerCountsCommands(commands: CommandTable, targets: Targets): void {
  commands.register({ "set-target": () => targets.ask() });
}
