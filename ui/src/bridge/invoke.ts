// The shape of a call to a back-end command, as every part that sends one takes it.
import type { ArgsOf, CommandName, ResultOf } from "./commands";

export type Invoke = <C extends CommandName>(command: C, args: ArgsOf<C>) => Promise<ResultOf<C>>;
