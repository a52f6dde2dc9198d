// @vitest-environment happy-dom
// Switching the language redraws every text on screen: nothing drawn keeps
// a text computed in the language it started with.
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Invoke } from "../doc/ports";
import { outlineSnapshot } from "../outline/fixture";
import { App } from "./App";
import { makeParts } from "./boot";
import { PartsProvider } from "./Parts";
import { Shell } from "../frame/controller";
import type { Platform } from "../bridge/platform";
import { memoryStore } from "../frame/settings";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// Rows of every kind: an empty leaf ("empty" badge), aside, rebuttal, tiers, status, both role nodes.
const DOC = `
A body=text
  A1
  A2 status=done rel=but epi=disputed
B aside
I role=inbox aside
G role=grave aside
  G1 title=
`;

const mounted: (() => void)[] = [];
afterEach(() => {
  for (const unmount of mounted.splice(0)) unmount();
});

type Screen = "start page" | "outline" | "columns view";

function draw(lang: "zh" | "en", screen: Screen): { shell: Shell; html: () => string } {
  const invoke = (async () => null) as unknown as Invoke;
  const platform = { hasShell: true, applyZoom: vi.fn(), setTitle: vi.fn() } as unknown as Platform;
  const store = memoryStore();
  store.setItem("plumeo:lang", lang);
  store.setItem("plumeo:recent", JSON.stringify([{ path: "/d/旧稿.md", name: "旧稿.md" }]));
  store.setItem("plumeo:lastFile", "/d/论文.md");
  if (screen === "columns view") store.setItem("plumeo:structView", "columns");
  const shell = new Shell(invoke, platform, store, "zh-CN");
  if (screen !== "start page") {
    shell.session.install(outlineSnapshot(DOC, 1, 1));
    shell.session.setFocus("A1");
  }
  const box = document.createElement("div");
  document.body.appendChild(box);
  const root = createRoot(box);
  act(() =>
    root.render(
      <PartsProvider parts={makeParts(shell, null, false)}>
        <App />
      </PartsProvider>,
    ),
  );
  mounted.push(() => {
    act(() => root.unmount());
    box.remove();
  });
  return { shell, html: () => box.innerHTML };
}

describe("a language switch", () => {
  for (const screen of ["start page", "outline", "columns view"] as const) {
    it(`redraws the ${screen} as a fresh page in that language draws it`, () => {
      const freshEn = draw("en", screen).html();
      for (const unmount of mounted.splice(0)) unmount();
      const page = draw("zh", screen);
      const freshZh = page.html();
      expect(freshZh).not.toBe(freshEn);
      act(() => page.shell.toggleLang());
      expect(page.html()).toBe(freshEn);
      act(() => page.shell.toggleLang());
      expect(page.html()).toBe(freshZh);
    });
  }
});
