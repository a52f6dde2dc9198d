import { describe, expect, it } from "vitest";
import { resolveImage } from "./address";

describe("resolveImage", () => {
  it.each([
    ["http://x.org/a.png", "/docs", { kind: "url", url: "http://x.org/a.png" }],
    ["HTTPS://x.org/a%20b.png", null, { kind: "url", url: "HTTPS://x.org/a%20b.png" }],
    ["data:image/png;base64,AA", null, { kind: "url", url: "data:image/png;base64,AA" }],
    ["asset:/pics/a.png", null, { kind: "url", url: "asset:/pics/a.png" }],
    ["/abs/pic.png", null, { kind: "file", path: "/abs/pic.png" }],
    ["/abs/./x/../pic.png", "/docs", { kind: "file", path: "/abs/pic.png" }],
    ["img/a.png", "/home/w/book", { kind: "file", path: "/home/w/book/img/a.png" }],
    ["./img/a.png", "/home/w/book/", { kind: "file", path: "/home/w/book/img/a.png" }],
    ["../shared/a.png", "/home/w/book", { kind: "file", path: "/home/w/shared/a.png" }],
    ["../../../../a.png", "/home/w", { kind: "file", path: "/a.png" }],
    ["%E5%9B%BE/a%20b.png", "/d", { kind: "file", path: "/d/图/a b.png" }],
    ["100%.png", "/d", { kind: "file", path: "/d/100%.png" }],
    ["<my pics/a.png>", "/d", { kind: "file", path: "/d/my pics/a.png" }],
    ["  a.png ", "/d", { kind: "file", path: "/d/a.png" }],
  ])("%j in %j", (address, folder, want) => {
    expect(resolveImage(address, folder)).toEqual(want);
  });

  it.each(["a.png", "../a.png", ""])("has no source for %j without a folder", (address) => {
    expect(resolveImage(address, null)).toBeNull();
  });
});
