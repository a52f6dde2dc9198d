import { renderToString } from "react-dom/server";
import { describe, expect, it, vi } from "vitest";
import type { Invoke } from "../doc/ports";
import { node, snap } from "../doc/testdoc";
import { App } from "./App";
import { makeParts } from "./boot";
import { PartsProvider } from "./Parts";
import { Shell } from "../frame/controller";
import type { Platform } from "../bridge/platform";
import { memoryStore } from "../frame/settings";

function render(hasShell: boolean, prepare: (shell: Shell) => void = () => {}): string {
  const invoke = (async () => null) as unknown as Invoke;
  const platform = { hasShell, applyZoom: vi.fn(), setTitle: vi.fn() } as unknown as Platform;
  const store = memoryStore();
  store.setItem("plumeo:lang", "zh");
  store.setItem("plumeo:recent", JSON.stringify([{ path: "/d/旧稿.md", name: "旧稿.md" }]));
  const shell = new Shell(invoke, platform, store, "zh-CN");
  prepare(shell);
  return renderToString(
    <PartsProvider parts={makeParts(shell, null, false)}>
      <App />
    </PartsProvider>,
  );
}

describe("the page draws", () => {
  it("a start page that says when no back end is present", () => {
    const html = render(false);
    expect(html).toContain("一节一节，把论证写清楚");
    expect(html).toContain("旧稿.md");
    expect(html).toContain("这是静态预览");
    expect(html).toContain("disabled");
  });

  it("the start page's key hint with a back end", () => {
    expect(render(true)).toContain("N 新建");
  });

  it("no start page while a file asked for from outside opens", () => {
    const html = render(true, (shell) => shell.view.update({ opening: true }));
    expect(html).not.toContain("一节一节，把论证写清楚");
    expect(html).not.toContain("N 新建");
  });

  it("the document screen with the tree, the save mark and the hint bar", () => {
    const html = render(true, (shell) => {
      shell.session.install(snap(1, 1, [node("A", { title: "论点一" }), node("I", { title: "收集箱", role: "inbox", aside: true })]));
      shell.session.setSaveState("failed");
    });
    expect(html).toContain("a.md");
    expect(html).toContain("论点一");
    expect(html).toContain("⚠ 保存失败");
    expect(html).toContain("hjkl 移动");
  });
});
