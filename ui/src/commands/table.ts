// The page's command table: every command id has one handler, registered by
// the area that carries it out (outline, frame, editor, panel, proof, …) while
// the composition root makes the parts. The palette, the keys and the buttons
// only run commands by id through here.
import { commandSpec, REGISTRY, type CommandId } from "./registry";

/** Carries out one command; `target` is the node a command that needs one was given. */
export type Handler = (target?: string) => void;

export class CommandTable {
  private readonly handlers = new Map<CommandId, Handler>();

  /** `askTarget` opens the node picker for a command that needs a target and has none yet. */
  constructor(private readonly askTarget: (id: CommandId) => void) {}

  /** Registers the handler of each id; an id has exactly one. */
  register(handlers: Partial<Record<CommandId, Handler>>): void {
    for (const [id, handler] of Object.entries(handlers) as [CommandId, Handler][]) {
      if (this.handlers.has(id)) throw new Error(`command ${id} is registered twice`);
      this.handlers.set(id, handler);
    }
  }

  /** Runs a command; one that needs a target and has none asks for it first. */
  run(id: CommandId, target?: string): void {
    if (commandSpec(id).needsTarget && target === undefined) return this.askTarget(id);
    this.handlers.get(id)?.(target);
  }

  /** The ids of the registry nobody registered a handler for (none, once the page is made). */
  unhandled(): CommandId[] {
    return REGISTRY.map((c) => c.id as CommandId).filter((id) => !this.handlers.has(id));
  }
}
