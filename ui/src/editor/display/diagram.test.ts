// @vitest-environment jsdom
// jsdom: the sanitizer (DOMPurify) needs the DOM's own accessors.
import { beforeEach, describe, expect, it, vi } from "vitest";

const mermaid = vi.hoisted(() => ({
  initialize: vi.fn(),
  registerLayoutLoaders: vi.fn(),
  render: vi.fn(async (id: string, code: string) => {
    if (code.startsWith("bad")) throw new Error("Parse error on line 2:\n...more detail");
    return { svg: `<svg xmlns="http://www.w3.org/2000/svg" id="${id}" onload="x()"><text>${code}</text></svg>` };
  }),
}));
const d2 = vi.hoisted(() => {
  let busy = false;
  // Like the real one: a single reply slot, so overlapping requests would cross.
  const guard = async <T>(f: () => T): Promise<T> => {
    if (busy) throw new Error("overlapping request");
    busy = true;
    await new Promise((r) => setTimeout(r, 1));
    busy = false;
    return f();
  };
  return {
    compile: vi.fn((code: string, _options: object) => guard(() => ({ diagram: { code }, renderOptions: { pad: 12 } }))),
    render: vi.fn((diagram: { code: string }, _options: object) =>
      guard(
        () =>
          `<svg xmlns="http://www.w3.org/2000/svg"><svg class="d2-1 d2-svg"><rect class="fill-N7" width="9"/><g><rect class="shape"/><text style="font-size:16px">${diagram.code}</text></g></svg></svg>`,
      ),
    ),
  };
});
vi.mock("mermaid", () => ({ default: mermaid }));
vi.mock("@mermaid-js/layout-elk", () => ({ default: ["elk-layouts"] }));
vi.mock("@terrastruct/d2", () => ({
  D2: class {
    compile = d2.compile;
    render = d2.render;
  },
}));

const { firstLine, renderDiagram, settledDiagram } = await import("./diagram");

beforeEach(() => {
  document.documentElement.style.setProperty("--f-body", '"Noto Serif CJK SC", serif');
});

describe("mermaid", () => {
  it("is set up once, as the page wants it", async () => {
    await Promise.all([renderDiagram("mermaid", "graph A"), renderDiagram("mermaid", "graph B")]);
    expect(mermaid.initialize).toHaveBeenCalledTimes(1);
    expect(mermaid.registerLayoutLoaders).toHaveBeenCalledWith(["elk-layouts"]);
    expect(mermaid.initialize.mock.calls[0]?.[0]).toMatchObject({
      startOnLoad: false,
      securityLevel: "strict",
      theme: "base",
      look: "handDrawn",
      layout: "elk",
      fontFamily: '"Noto Serif CJK SC", serif',
      // Labels as SVG text: HTML labels would sit in <foreignObject>, which the sanitizer drops.
      htmlLabels: false,
    });
  });

  it("draws each (syntax, code) pair once", async () => {
    const a = await renderDiagram("mermaid", "graph once");
    const b = await renderDiagram("mermaid", "graph once");
    expect(a).toBe(b);
    expect(mermaid.render.mock.calls.filter((c) => c[1] === "graph once")).toHaveLength(1);
    expect(settledDiagram("mermaid", "graph once")).toBe(a);
    expect(settledDiagram("d2", "graph once")).toBeUndefined();
  });

  it("cleans what it draws", async () => {
    const r = await renderDiagram("mermaid", "graph clean");
    expect(r.ok && r.svg.hasAttribute("onload")).toBe(false);
    expect(r.ok && r.svg.textContent).toBe("graph clean");
  });

  it("reports the first line of a failure", async () => {
    expect(await renderDiagram("mermaid", "bad graph")).toEqual({ ok: false, message: "Parse error on line 2:" });
  });
});

describe("d2", () => {
  it("compiles with sketch, theme 100, elk and a pad of 12, and renders without the XML declaration", async () => {
    await renderDiagram("d2", "x -> y");
    expect(d2.compile).toHaveBeenCalledWith("x -> y", { sketch: true, themeID: 100, layout: "elk", pad: 12 });
    expect(d2.render.mock.calls[0]?.[1]).toMatchObject({ noXMLTag: true });
  });

  it("drops the background and sets the text in the prose font", async () => {
    const r = await renderDiagram("d2", "a -> b");
    if (!r.ok) throw new Error(r.message);
    expect(r.svg.querySelectorAll("rect")).toHaveLength(1);
    expect(r.svg.querySelector("rect")?.getAttribute("class")).toBe("shape");
    expect((r.svg.querySelector("text") as SVGElement | null)?.style.fontFamily).toContain("Noto Serif CJK SC");
  });

  it("sends one request at a time", async () => {
    const results = await Promise.all(["p -> q", "q -> r", "r -> s"].map((c) => renderDiagram("d2", c)));
    expect(results.map((r) => r.ok)).toEqual([true, true, true]);
  });
});

describe("firstLine", () => {
  it.each([
    [new Error("one\ntwo"), "one"],
    ["  plain text \n more", "plain text"],
    [42, "42"],
  ])("%j → %j", (err, want) => {
    expect(firstLine(err)).toBe(want);
  });
});
