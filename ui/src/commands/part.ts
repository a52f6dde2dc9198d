// The command table as components reach it, for buttons that run a command by id.
import { part } from "../state/part";
import type { CommandTable } from "./table";

export const commandsPart = part<CommandTable>("the command table");
export const useCommands = commandsPart.use;
