// Where proofreading meets the page: its commands in the command table, and
// the writing pane's openings checked with the live-correction look of the moment.
import type { CommandTable } from "../commands/table";
import type { Writer } from "../editor/writer";
import type { Shell } from "../frame/controller";
import type { Proofreader } from "./proofreader";
import { proofExtension, setCurrent, setLive } from "./underlines";

export function registerProofCommands(commands: CommandTable, reader: Proofreader): void {
  commands.register({
    proof: () => void reader.start("node"),
    "proof-doc": () => void reader.start("doc"),
    "live-fix": () => void reader.live.toggle(),
  });
}

/** The editor extension that draws proofreading's underlines and answers their clicks. */
export function underlinesFor(reader: Proofreader) {
  return proofExtension(reader.live.host());
}

export function followOpenings(shell: Shell, reader: Proofreader, writer: Writer): void {
  // Every opening of a node is checked, with the live-correction look of the moment;
  // a pass item marked when the node was last open is no longer the current one.
  writer.pane.subscribe(() => {
    if (writer.pane.get().node === null) return;
    writer.editor.view.dispatch({ effects: [setLive.of(shell.settings.liveFix), setCurrent.of(null)] });
    reader.live.schedule();
  });
}
