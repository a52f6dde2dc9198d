// @vitest-environment jsdom
// jsdom, not happy-dom: DOMPurify reads nodes through the DOM's own accessors, which happy-dom does not provide.
import { describe, expect, it } from "vitest";
import { sanitizeSvg } from "./sanitize";

const XLINK = "http://www.w3.org/1999/xlink";
const svg = (inner: string) => `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="${XLINK}">${inner}</svg>`;

/** Every attribute value left in the drawing, for "nothing here can run" checks. */
const values = (root: Element) =>
  [root, ...Array.from(root.querySelectorAll("*"))].flatMap((el) => Array.from(el.attributes).map((a) => `${a.name}=${a.value}`));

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
    ["entity-encoded colon", "javascript&colon;alert(1)"],
    ["hex entities throughout", "&#x6a;&#x61;&#x76;&#x61;&#x73;&#x63;&#x72;&#x69;&#x70;&#x74;&#x3a;alert(1)"],
  ])("removes a javascript: address written %s, from href and xlink:href", (_, value) => {
    const out = sanitizeSvg(svg(`<a href="${value}"><text>x</text></a><a xlink:href="${value}"><text>y</text></a>`));
    for (const a of Array.from(out.querySelectorAll("a"))) {
      expect(a.getAttribute("href")).toBeNull();
      expect(a.getAttributeNS(XLINK, "href")).toBeNull();
      expect(a.getAttribute("xlink:href")).toBeNull();
    }
    expect(out.textContent).toBe("xy");
  });

  it.each([
    ["set", `<a><set attributeName="href" to="javascript:alert(1)"/><text>x</text></a>`],
    ["animate", `<a><animate attributeName="href" values="javascript:alert(1)"/><text>x</text></a>`],
    ["animate on xlink:href", `<a xlink:href="#"><animate attributeName="xlink:href" from="#" to="javascript:alert(1)" begin="0s"/><text>x</text></a>`],
  ])("removes a javascript: value an animation (%s) would write into href", (_, inner) => {
    const out = sanitizeSvg(svg(inner));
    expect(out.querySelectorAll("set, animate")).toHaveLength(0);
    expect(values(out).join(" ")).not.toMatch(/javascript/i);
    expect(out.textContent).toBe("x");
  });

  it.each([
    ["an iframe", `<foreignObject><iframe src="javascript:alert(1)"></iframe></foreignObject>`],
    ["a script", `<foreignObject><div><script>alert(1)</script></div></foreignObject>`],
    ["an image handler", `<foreignObject><img src="x" onerror="alert(1)"></foreignObject>`],
    ["a body with a handler", `<foreignObject><body onload="alert(1)"><p>t</p></body></foreignObject>`],
    ["a style that breaks out", `<foreignObject><style></style><img src=x onerror=alert(1)></foreignObject>`],
  ])("<foreignObject> with %s leaves no HTML in the drawing", (_, inner) => {
    const out = sanitizeSvg(svg(`<rect width="3"/>${inner}`));
    expect(out.querySelectorAll("foreignObject, foreignobject, iframe, script, img, body, div")).toHaveLength(0);
    expect(values(out).join(" ")).not.toMatch(/javascript|alert/i);
    expect(out.querySelector("rect")?.getAttribute("width")).toBe("3");
  });

  it.each([
    ["data: address", `<use href="data:image/svg+xml;base64,PHN2ZyBvbmxvYWQ9ImFsZXJ0KDEpIi8+#x"/>`],
    ["data: xlink address", `<use xlink:href="data:image/svg+xml,&lt;svg onload='alert(1)'/&gt;#x"/>`],
    ["another file", `<use href="https://evil.example/sprite.svg#x"/>`],
    ["a javascript: address", `<use href="javascript:alert(1)"/>`],
  ])("<use> pointing outside the drawing (%s) loses its address", (_, inner) => {
    const out = sanitizeSvg(svg(inner));
    const use = out.querySelector("use");
    expect(use?.getAttribute("href") ?? null).toBeNull();
    expect(use?.getAttributeNS(XLINK, "href") ?? null).toBeNull();
  });

  it("keeps harmless SVG as it was", () => {
    const text = svg(
      `<style>.n{fill:#eee}</style><defs><marker id="m"><path d="M0 0L4 2z"/></marker></defs>` +
        `<g class="n" transform="translate(2 3)"><rect x="1" y="2" width="30" height="10" rx="3"/>` +
        `<a href="https://example.com/a"><text x="4" y="9" style="font-size:12px">标签</text></a>` +
        `<use xlink:href="#m"/><use href="#m"/><image href="data:image/png;base64,AAAA"/>` +
        `<filter id="f"><feGaussianBlur stdDeviation="2"/></filter><path marker-end="url(#m)" d="M0 0"/></g>`,
    );
    const out = sanitizeSvg(text);
    expect(out.querySelector("a")?.getAttribute("href")).toBe("https://example.com/a");
    const uses = Array.from(out.querySelectorAll("use"));
    expect(uses.map((u) => u.getAttributeNS(XLINK, "href") ?? u.getAttribute("href"))).toEqual(["#m", "#m"]);
    expect(out.querySelector("image")?.getAttribute("href")).toBe("data:image/png;base64,AAAA");
    expect(out.querySelector("text")?.textContent).toBe("标签");
    expect(out.querySelector("rect")?.getAttribute("rx")).toBe("3");
    expect(out.querySelector("style")?.textContent).toContain(".n{fill:#eee}");
    expect(out.querySelector("feGaussianBlur, fegaussianblur")).not.toBeNull();
    expect(out.querySelector("path[marker-end]")?.getAttribute("marker-end")).toBe("url(#m)");
  });

  it("accepts renderer output that is not well-formed XML", () => {
    const out = sanitizeSvg(`<svg width=10><text>a&nbsp;b</text><g onclick=x()><rect width=3><script>y()</script></g></svg>`);
    expect(out.localName).toBe("svg");
    expect(out.querySelector("g")?.hasAttribute("onclick")).toBe(false);
    expect(out.querySelector("rect")?.getAttribute("width")).toBe("3");
    expect(out.querySelectorAll("script")).toHaveLength(0);
    expect(out.textContent).toBe("a\u00a0b");
  });

  it("fails on text without any SVG", () => {
    expect(() => sanitizeSvg("<p>no</p>")).toThrow();
  });

  it("belongs to the document it is given", () => {
    const out = sanitizeSvg(svg(`<g onmouseover="x()"><a href=" javascript:z()"><text>t</text></a><script>y()</script></g>`));
    expect(out.ownerDocument).toBe(document);
    const host = document.createElement("div");
    host.append(out);
    expect(host.querySelector("svg")?.innerHTML).toBe(`<g><a><text>t</text></a></g>`);
  });

  // d2 draws icons as <image>: a web address must not be fetched while the drawing is made.
  it.each([
    ["href", `<image href="https://icons.example/boat.svg" width="9"/>`, "https://icons.example/boat.svg"],
    ["xlink:href", `<image xlink:href="http://icons.example/boat.png" width="9"/>`, "http://icons.example/boat.png"],
    ["upper case, white space", `<image href="  HTTPS://icons.example/a.png" width="9"/>`, "HTTPS://icons.example/a.png"],
  ])("holds back a web picture given by %s", (_how, inner, address) => {
    const image = sanitizeSvg(svg(inner)).querySelector("image");
    expect(image?.getAttribute("data-web-href")).toBe(address);
    expect(Array.from(image?.attributes ?? []).map((a) => a.name).sort()).toEqual(["data-web-href", "width"]);
  });

  it("leaves pictures drawn inside the diagram where they are", () => {
    const data = "data:image/png;base64,iVBORw0KGgo=";
    const image = sanitizeSvg(svg(`<image href="${data}"/>`)).querySelector("image");
    expect(image?.getAttribute("href")).toBe(data);
    expect(image?.hasAttribute("data-web-href")).toBe(false);
  });
});
