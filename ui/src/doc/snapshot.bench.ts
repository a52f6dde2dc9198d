// Installing a snapshot: the index is rebuilt in one pass and unchanged node
// objects are kept, so only changed rows redraw. Run: npx vitest bench --run
import { bench, describe } from "vitest";
import { bigOutline, outlineSnapshot } from "../outline/fixture";
import type { ChangeSet } from "../bridge/types";
import { applyChanges, buildIndex } from "./snapshot";

for (const size of [2000, 20000]) {
  const first = outlineSnapshot(bigOutline(size));
  const prev = buildIndex(first, null);
  // The next snapshot as the back end sends it: fresh objects, one body changed.
  const next = {
    ...first,
    rev: first.rev + 1,
    nodes: first.nodes.map((n, i) => ({ ...n, body: i === 7 ? n.body + "x" : n.body })),
  };
  // The same edit as a change set: the one node, nothing else.
  const edited = next.nodes[7];
  const changes: ChangeSet = {
    path: first.path, rootId: first.rootId, epoch: first.epoch, rev: first.rev + 1, dirty: true, base: first.rev,
    nodes: edited ? [edited] : [], removed: [], structure: false, edgeFrom: [], edges: [],
  };
  describe(`${size} nodes`, () => {
    bench("install over the previous snapshot", () => {
      buildIndex(next, prev);
    });
    bench("install a change set of one body", () => {
      applyChanges(prev, changes);
    });
    bench("parse and install a whole snapshot", () => {
      buildIndex(JSON.parse(JSON.stringify(next)), prev);
    });
    bench("parse and install a change set", () => {
      applyChanges(prev, JSON.parse(JSON.stringify(changes)));
    });
    bench("first install", () => {
      buildIndex(first, null);
    });
  });
}
