import { afterEach, describe, expect, it } from "vitest";
import { installTransport } from "../bridge/bridge";
import { noTransport } from "../bridge/transport";
import { DocumentWebPictures } from "./webPictures";

interface Call {
  command: string;
  args: Record<string, unknown>;
  answer: (value: unknown) => void;
  refuse: (err: string) => void;
}

/** A back end whose answers the test gives by hand, in any order. */
function backEnd(): Call[] {
  const calls: Call[] = [];
  installTransport({
    kind: "browser",
    invoke: (command, args) =>
      new Promise((answer, reject) => calls.push({ command, args: args as Record<string, unknown>, answer, refuse: (e) => reject(new Error(e)) })),
    listen: () => () => {},
  });
  return calls;
}

const settle = () => new Promise((r) => setTimeout(r, 0));

function pictures() {
  const changes: boolean[] = [];
  const failures: unknown[] = [];
  const p: DocumentWebPictures = new DocumentWebPictures(
    () => changes.push(p.allowed()),
    (err) => failures.push(err),
  );
  return { p, changes, failures };
}

afterEach(() => installTransport(noTransport));

describe("DocumentWebPictures", () => {
  it("allows nothing until the back end answers for the document it was asked about", async () => {
    const calls = backEnd();
    const { p, changes } = pictures();
    p.follow("/a/one.md");
    expect(p.allowed()).toBe(false);
    p.follow("/a/two.md");
    // The first document's late answer is not the second's.
    calls[0]!.answer(true);
    await settle();
    expect(p.allowed()).toBe(false);
    calls[1]!.answer(true);
    await settle();
    expect(p.allowed()).toBe(true);
    // Another document starts without, at once.
    p.follow("/a/three.md");
    expect(p.allowed()).toBe(false);
    expect(changes).toEqual([true, false]);
  });

  it("keeps the choice through the back end and reports a refusal", async () => {
    const calls = backEnd();
    const { p, failures } = pictures();
    p.follow("/a/one.md");
    calls[0]!.answer(false);
    const allowed = p.set(true);
    expect(calls[1]).toMatchObject({ command: "doc_allow_remote_images", args: { allow: true } });
    calls[1]!.answer(true);
    expect(await allowed).toBe(true);
    expect(p.allowed()).toBe(true);
    const withdrawn = p.set(false);
    calls[2]!.refuse("cannot remember the choice for web pictures: disk full");
    expect(await withdrawn).toBe(false);
    expect(p.allowed()).toBe(true);
    expect(failures).toHaveLength(1);
  });

  it("fetches two pictures at a time, each address once, and asks again after a failure", async () => {
    const calls = backEnd();
    const { p } = pictures();
    const urls = ["https://a/1.png", "https://a/2.png", "https://a/3.png"];
    const loads = [...urls, urls[0]!].map((u) => p.load(u));
    await settle();
    expect(calls.map((c) => c.args.url)).toEqual(urls.slice(0, 2));
    calls[0]!.answer("data:image/png;base64,AA==");
    calls[1]!.refuse("cannot fetch the picture: timeout");
    await settle();
    expect(calls.map((c) => c.args.url)).toEqual(urls);
    calls[2]!.answer("data:image/png;base64,Aw==");
    expect(await loads[0]).toBe("data:image/png;base64,AA==");
    expect(await loads[3]).toBe("data:image/png;base64,AA==");
    await expect(loads[1]).rejects.toThrow(/timeout/);
    void p.load(urls[1]!);
    await settle();
    expect(calls).toHaveLength(4);
  });
});
