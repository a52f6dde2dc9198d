// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { cleanTree, sanitizeSvg } from "./sanitize";

const svg = (inner: string) => `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">${inner}</svg>`;

describe("sanitizeSvg", () => {
  it("removes script elements, nested ones included", () => {
    const out = sanitizeSvg(svg(`<script>alert(1)</script><g><script type="text/javascript">x()</script><rect/></g>`));
    expect(out.querySelectorAll("script")).toHaveLength(0);
    expect(out.querySelector("rect")).not.toBeNull();
  });

  it.each(["onload", "onclick", "ONMOUSEOVER", "onfocusin"])("removes the %s handler", (name) => {
    const out = sanitizeSvg(svg(`<rect ${name}="alert(1)" width="4"/>`));
    const rect = out.querySelector("rect");
    expect(rect?.getAttribute("width")).toBe("4");
    expect(Array.from(rect?.attributes ?? []).map((a) => a.name.toLowerCase())).toEqual(["width"]);
  });

  it("removes a handler on the root element", () => {
    const out = sanitizeSvg(`<svg xmlns="http://www.w3.org/2000/svg" onload="alert(1)" width="10"><g/></svg>`);
    expect(out.hasAttribute("onload")).toBe(false);
    expect(out.getAttribute("width")).toBe("10");
  });

  it.each([
    ["plain", "javascript:alert(1)"],
    ["upper case", "JavaScript:alert(1)"],
    ["leading white space", "  \tjavascript:alert(1)"],
    ["embedded tab and newline", "java\tscr\nipt:alert(1)"],
    ["entity-encoded control character", "java&#1;script:alert(1)"],
    ["entity-encoded letters", "&#106;avascript:alert(1)"],
  ])("removes a javascript: address written %s", (_, value) => {
    const out = sanitizeSvg(svg(`<a href="${value}"><text>x</text></a><a xlink:href="${value}"><text>y</text></a>`));
    for (const a of Array.from(out.querySelectorAll("a"))) {
      expect(a.getAttribute("href")).toBeNull();
      expect(a.getAttributeNS("http://www.w3.org/1999/xlink", "href")).toBeNull();
    }
    expect(out.querySelectorAll("text")).toHaveLength(2);
  });

  it("removes a javascript: value an animation would write into href", () => {
    const out = sanitizeSvg(svg(`<a><set attributeName="href" to="javascript:alert(1)"/><text>x</text></a>`));
    expect(out.querySelector("set")?.hasAttribute("to")).toBe(false);
    expect(out.querySelector("set")?.getAttribute("attributeName")).toBe("href");
  });

  it("keeps harmless SVG as it was", () => {
    const text = svg(
      `<style>.n{fill:#eee}</style><defs><marker id="m"><path d="M0 0L4 2z"/></marker></defs>` +
        `<g class="n" transform="translate(2 3)"><rect x="1" y="2" width="30" height="10" rx="3"/>` +
        `<a href="https://example.com/a"><text x="4" y="9" style="font-size:12px">标签</text></a>` +
        `<use xlink:href="#m"/><image href="data:image/png;base64,AAAA"/></g>`,
    );
    const out = sanitizeSvg(text);
    expect(out.querySelector("a")?.getAttribute("href")).toBe("https://example.com/a");
    expect(out.querySelector("use")?.getAttributeNS("http://www.w3.org/1999/xlink", "href")).toBe("#m");
    expect(out.querySelector("image")?.getAttribute("href")).toBe("data:image/png;base64,AAAA");
    expect(out.querySelector("text")?.textContent).toBe("标签");
    expect(out.querySelector("rect")?.getAttribute("rx")).toBe("3");
    expect(out.querySelector("style")?.textContent).toContain(".n{fill:#eee}");
  });

  it("accepts renderer output that is HTML rather than XML (a bare <br>)", () => {
    const out = sanitizeSvg(svg(`<foreignObject><div onclick="x()">a<br>b<script>y()</script></div></foreignObject>`));
    expect(out.localName).toBe("svg");
    expect(out.querySelector("div")?.hasAttribute("onclick")).toBe(false);
    expect(out.querySelectorAll("script")).toHaveLength(0);
    expect(out.textContent).toContain("ab");
  });

  it("fails on text without any SVG", () => {
    expect(() => sanitizeSvg("<p>no</p>")).toThrow();
  });

  it("cleans a tree in place", () => {
    const host = document.createElement("div");
    host.innerHTML = `<svg><g onmouseover="x()"><a href=" javascript:z()">t</a><script>y()</script></g></svg>`;
    cleanTree(host);
    expect(host.innerHTML).toBe(`<svg><g><a>t</a></g></svg>`);
  });
});
