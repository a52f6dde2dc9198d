// Where the writer was in each document: the focused node and the mode, kept
// as the writer moves, and put back when the document is opened again.
import type { Shell } from "../frame/controller";
import type { Position } from "../frame/settings";
import type { Outline } from "./outline";

export function keepPositions(shell: Shell, outline: Outline): void {
  /** The last position written, so moves within it do not write storage again. */
  let remembered = "";
  // Document transitions move the focus and leave write mode on their own;
  // those moves are not the writer's and are skipped.
  const remember = () => {
    const s = shell.session;
    if (s.index === null || s.path === null || s.queue.busy) return;
    const at = { node: s.focus, mode: shell.view.get().writing ? "write" : "structure" } as const;
    const key = `${s.path}\n${at.node}\n${at.mode}`;
    if (key === remembered) return;
    remembered = key;
    shell.settings.setPosition(s.path, at);
  };
  shell.session.subscribe(remember);
  shell.view.subscribe(remember);
  shell.resumes.add((at: Position) => {
    if (!outline.tree()?.has(at.node)) return;
    outline.goto(at.node);
    if (at.mode === "write") outline.enterWrite(at.node);
  });
}
