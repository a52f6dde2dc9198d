// The outline's commands: moving the focus, zooming, marking and the
// structural verbs, registered in the page's command table.
import type { CommandTable } from "../commands/table";
import { ROOT_ID } from "../doc/snapshot";
import type { Outline } from "./outline";

export function registerOutlineCommands(commands: CommandTable, o: Outline): void {
  const go = (to: string | undefined) => {
    if (to !== undefined) o.goto(to);
  };
  const focus = () => o.shell.session.focus;
  const plain = (id: Parameters<Outline["plain"]>[0]) => () => void o.plain(id);
  commands.register({
    down: () => go(o.tree()?.down(focus())),
    up: () => go(o.tree()?.up(focus())),
    next: () => go(o.tree()?.next(focus())),
    prev: () => go(o.tree()?.prev(focus())),
    root: () => go(ROOT_ID),
    goto: (target) => go(target),
    zoom: () => o.zoomIn(),
    unzoom: () => o.unzoom(),
    push: () => o.push(),
    pop: () => o.pop(),
    backlinks: () => o.showBacklinks(),
    add: () => o.askTitle("add"),
    "add-before": () => o.askTitle("add_before"),
    child: () => o.askTitle("child"),
    wrap: () => o.askTitle("wrap"),
    rename: () => o.askTitle("rename"),
    merge: plain("merge"),
    promote: plain("promote"),
    demote: plain("demote"),
    aside: plain("aside"),
    rel: plain("rel"),
    epi: plain("epi"),
    status: plain("status"),
    move: (target) => {
      if (target !== undefined) void o.move(target);
    },
    restore: (target) => {
      if (target !== undefined) void o.restore(target);
    },
    graveyard: () => o.graveyard(),
    delete: () => o.confirmDelete(),
    undo: () => void o.undoRedo("undo"),
    redo: () => void o.undoRedo("redo"),
    columns: () => o.toggleColumns(),
  });
}
