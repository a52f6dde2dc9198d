// Holding j on a 20,000-section document: one key press (navigation plus the
// outline's redraw) must stay well under a 16 ms frame. Run: npx vitest bench --run
import { createElement } from "react";
import { renderToString } from "react-dom/server";
import { bench, describe } from "vitest";
import type { Invoke } from "../doc/ports";
import { buildIndex } from "../doc/snapshot";
import { makeParts } from "../app/boot";
import { KeyHandler } from "../app/keyHandler";
import { Shell } from "../frame/controller";
import { PartsProvider } from "../app/Parts";
import type { Platform } from "../bridge/platform";
import { memoryStore } from "../frame/settings";
import { bigOutline, outlineSnapshot } from "./fixture";
import { OutlineView } from "./OutlineView";
import { buildTree } from "./tree";

const snapshot = outlineSnapshot(bigOutline(20000));
const platform = { hasShell: true, applyZoom: () => {}, setTitle: () => {} } as unknown as Platform;
const shell = new Shell((async () => null) as unknown as Invoke, platform, memoryStore(), "zh-CN");
shell.session.install(snapshot);
const parts = makeParts(shell, null, false);
const keys = new KeyHandler(parts);
let now = 0;
const j = { key: "j", ctrl: false, shift: false, alt: false, meta: false, composing: false };
const last = snapshot.nodes.at(-1)?.id;
/** Wraps around at the end, so every press really moves. */
const pressJ = () => {
  if (shell.session.focus === last) shell.session.setFocus("root");
  keys.keyDown(j, (now += 1000));
};

describe("20,000 sections", () => {
  bench("j: move the focus", pressJ);

  bench("j: move the focus and draw the outline", () => {
    pressJ();
    renderToString(createElement(PartsProvider, { parts, children: createElement(OutlineView) }));
  });

  bench("index a new snapshot", () => {
    buildTree(buildIndex(snapshot, null));
  });
});
