// @vitest-environment jsdom
import { describe, expect, it } from "vitest";

// The page's meta tag, as a shell serves it, before the module reads it.
document.head.innerHTML = `<meta name="plumeo-style-nonce" content="n0nce">`;
const { styleNonce, stampStyles, withStyleNonce } = await import("./nonce");

describe("the style nonce", () => {
  it("is read from the page", () => {
    expect(styleNonce()).toBe("n0nce");
  });

  it("is put on a drawing's style elements", () => {
    const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
    svg.innerHTML = "<style>.a{}</style><g><style>.b{}</style></g>";
    stampStyles(svg);
    expect(Array.from(svg.querySelectorAll("style")).map((s) => s.getAttribute("nonce"))).toEqual(["n0nce", "n0nce"]);
  });

  it("is on every style element made while renders overlap, and on none after the last", async () => {
    const plain = document.createElement;
    let release!: () => void;
    const first = withStyleNonce(() => new Promise<void>((r) => (release = r)));
    const second = withStyleNonce(async () => document.createElement("style"));
    expect((await second).getAttribute("nonce")).toBe("n0nce");
    expect(document.createElement("style").getAttribute("nonce")).toBe("n0nce");
    expect(document.createElement("div").hasAttribute("nonce")).toBe(false);
    release();
    await first;
    expect(document.createElement).toBe(plain);
    expect(document.createElement("style").hasAttribute("nonce")).toBe(false);
  });

  it("gives the page's createElement back when a render fails", async () => {
    const plain = document.createElement;
    await expect(withStyleNonce(() => Promise.reject(new Error("parse error")))).rejects.toThrow("parse error");
    expect(document.createElement).toBe(plain);
  });
});
