// Connects proofreading to the page: the editor's underlines to the
// continuous check, and the palette's proofreading commands to the proofreader.
import type { Writer } from "../editor/writer";
import type { Workbench } from "../palette/workbench";
import { proofreaderOf } from "./proofreader";
import { setCurrent, setLive } from "./underlines";

export function attachProofreading(bench: Workbench, writer: Writer): void {
  const reader = proofreaderOf(bench);
  writer.proofHost = reader.live.host();
  // Every opening of a node is checked, with the live-correction look of the moment;
  // a pass item marked when the node was last open is no longer the current one.
  writer.pane.subscribe(() => {
    if (writer.pane.get().node === null) return;
    writer.editor.view.dispatch({ effects: [setLive.of(bench.shell.settings.liveFix), setCurrent.of(null)] });
    reader.live.schedule();
  });
}

export function runProofCommand(bench: Workbench, id: "proof" | "proof-doc" | "live-fix"): void {
  const reader = proofreaderOf(bench);
  switch (id) {
    case "proof":
      void reader.start("node");
      return;
    case "proof-doc":
      void reader.start("doc");
      return;
    case "live-fix":
      void reader.live.toggle();
      return;
  }
}
