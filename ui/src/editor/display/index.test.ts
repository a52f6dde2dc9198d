// @vitest-environment happy-dom
import { forceParsing } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it, vi } from "vitest";
import { displayExtensions, nodeMapChanged, setViewOptions } from "./index";
import type { DisplayHost } from "./index";

const ID = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
const DOC = `# 标题\n\n正文 **重点** 与[链接](vx://${ID}?rel=but)。\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n![](vx://${ID})\n\n结尾`;

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
  vi.restoreAllMocks();
});

function mount(host: Partial<DisplayHost> = {}): EditorView {
  let nodes = new Map([[ID, { title: "目标", body: "目标正文" }]]);
  const full: DisplayHost = {
    nodeMap: () => nodes,
    docFolder: () => "/docs",
    assetUrl: (p) => `asset:${p}`,
    ...host,
  };
  view = new EditorView({ state: EditorState.create({ doc: DOC, selection: { anchor: DOC.length }, extensions: displayExtensions(full) }), parent: document.body });
  (view as EditorView & { setNodes?: (m: typeof nodes) => void }).setNodes = (m) => (nodes = m);
  // The parser works within a time budget; on a busy machine the table may
  // not be parsed yet when the first decorations are drawn.
  forceParsing(view, DOC.length, 5000);
  return view;
}
const count = (v: EditorView, sel: string) => v.dom.querySelectorAll(sel).length;

describe("displayExtensions in an editor", () => {
  it("draws the display layer, rich rendering and the theme together", () => {
    const v = mount();
    expect(count(v, ".cm-md-h1")).toBe(1);
    expect(count(v, ".cm-md-strong")).toBe(1);
    expect(count(v, ".cm-vx-link-but")).toBe(1);
    expect(count(v, ".cm-md-table table")).toBe(1);
    expect(v.dom.querySelector(".cm-vx-card-title")?.textContent).toBe("目标");
    expect(v.contentDOM.textContent).not.toContain("# 标题");
  });

  it("turns the display layer off in raw view but keeps rich rendering", () => {
    const v = mount();
    v.dispatch({ effects: setViewOptions.of({ raw: true }) });
    expect(count(v, ".cm-md-h1")).toBe(0);
    expect(v.contentDOM.textContent).toContain("# 标题");
    expect(count(v, ".cm-md-table table")).toBe(1);
    expect(count(v, ".cm-vx-link-but")).toBe(1);
  });

  it("refreshes embed cards when the node map changes", () => {
    const v = mount() as EditorView & { setNodes: (m: Map<string, { title: string; body: string }>) => void };
    v.setNodes(new Map([[ID, { title: "新标题", body: "" }]]));
    v.dispatch({ effects: nodeMapChanged.of(null) });
    expect(v.dom.querySelector(".cm-vx-card-title")?.textContent).toBe("新标题");
  });

  it("marks focus view on the editor", () => {
    const v = mount();
    v.dispatch({ effects: setViewOptions.of({ focus: "para" }) });
    expect(v.dom.classList.contains("cm-focus-on")).toBe(true);
    v.dispatch({ effects: setViewOptions.of({ focus: "off" }) });
    expect(v.dom.classList.contains("cm-focus-on")).toBe(false);
  });

  it("drops a failing layer for the update, logs it, and keeps the others", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const v = mount({
      nodeMap: () => {
        throw new Error("no map");
      },
    });
    expect(error).toHaveBeenCalled();
    expect(count(v, ".cm-vx-link")).toBe(0);
    expect(count(v, ".cm-md-h1")).toBe(1);
    v.dispatch({ changes: { from: v.state.doc.length, insert: "。" } });
    expect(v.state.doc.toString().endsWith("结尾。")).toBe(true);
  });
});
