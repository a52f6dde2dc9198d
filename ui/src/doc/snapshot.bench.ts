// Installing a snapshot: the index is rebuilt in one pass and unchanged node
// objects are kept, so only changed rows redraw. Run: npx vitest bench --run
import { bench, describe } from "vitest";
import { bigOutline, outlineSnapshot } from "../outline/fixture";
import { buildIndex } from "./snapshot";

for (const size of [2000, 20000]) {
  const first = outlineSnapshot(bigOutline(size));
  const prev = buildIndex(first, null);
  // The next snapshot as the back end sends it: fresh objects, one body changed.
  const next = {
    ...first,
    rev: first.rev + 1,
    nodes: first.nodes.map((n, i) => ({ ...n, body: i === 7 ? n.body + "x" : n.body })),
  };
  describe(`${size} nodes`, () => {
    bench("install over the previous snapshot", () => {
      buildIndex(next, prev);
    });
    bench("first install", () => {
      buildIndex(first, null);
    });
  });
}
