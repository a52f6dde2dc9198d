import { afterEach, describe, expect, it, vi } from "vitest";
import { CommandError, decodeEnvelope, decodeEventData, unwrap } from "./envelope";
import { httpTransport, takeToken, TOKEN_KEY } from "./http";
import { isTransportError, Link, type LinkState } from "./link";
import { windowTransport, EVENT_HOOK } from "./window";

describe("reply envelope", () => {
  it.each<[string, unknown, unknown]>([
    ["object ok", { ok: 3 }, { ok: 3 }],
    ["json ok", '{"ok":{"a":1}}', { ok: { a: 1 } }],
    ["null result", '{"ok":null}', { ok: null }],
    ["error", { err: "vx:stale-document" }, { err: "vx:stale-document" }],
    ["empty error stays empty", '{"err":""}', { err: "" }],
    ["not json", "<html>", { err: "malformed reply: <html>" }],
    ["neither key", { x: 1 }, { err: "malformed reply" }],
  ])("%s", (_name, reply, want) => expect(decodeEnvelope(reply)).toEqual(want));

  it("throws the error string unchanged", () => {
    expect(() => unwrap({ err: "vx:write-failed disk full" })).toThrow(new CommandError("vx:write-failed disk full"));
  });

  it("reads event data with and without payload", () => {
    expect(decodeEventData("")).toBeNull();
    expect(decodeEventData('{"masked":true}')).toEqual({ masked: true });
    expect(decodeEventData('"open"')).toBe("open");
  });
});

function memoryStorage(): Storage {
  const m = new Map<string, string>();
  return {
    get length() { return m.size; },
    clear: () => m.clear(),
    getItem: (k) => m.get(k) ?? null,
    key: (i) => [...m.keys()][i] ?? null,
    removeItem: (k) => void m.delete(k),
    setItem: (k, v) => void m.set(k, v),
  };
}

describe("browser mode token", () => {
  it("is taken from the fragment, stored, and removed from the address", () => {
    const store = memoryStorage();
    const replaceState = vi.fn();
    const loc = { hash: "#token=abc123", pathname: "/", search: "" } as Location;
    expect(takeToken(loc, store, { replaceState } as unknown as History)).toBe("abc123");
    expect(store.getItem(TOKEN_KEY)).toBe("abc123");
    expect(replaceState).toHaveBeenCalledWith(null, "", "/");
  });

  it("comes from session storage after a reload", () => {
    const store = memoryStorage();
    store.setItem(TOKEN_KEY, "kept");
    const loc = { hash: "", pathname: "/", search: "" } as Location;
    expect(takeToken(loc, store, {} as History)).toBe("kept");
  });
});

describe("http transport", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("posts the arguments with the bearer token and unwraps the answer", async () => {
    const fetchMock = vi.fn(async () => new Response('{"ok":{"epoch":2}}'));
    vi.stubGlobal("fetch", fetchMock);
    const result = await httpTransport("tok", "http://127.0.0.1:9").invoke("doc_open", { path: "/a.md" });
    expect(result).toEqual({ epoch: 2 });
    expect(fetchMock).toHaveBeenCalledWith("http://127.0.0.1:9/ipc/doc_open", expect.objectContaining({
      method: "POST",
      headers: expect.objectContaining({ Authorization: "Bearer tok", "Content-Type": "application/json" }),
    }));
    const sent = (fetchMock.mock.calls[0] as unknown as [string, RequestInit])[1].body as Blob;
    expect(await sent.text()).toBe('{"path":"/a.md"}');
  });

  it("joins an answer that arrives in pieces, a character split across two of them", async () => {
    const bytes = new TextEncoder().encode('{"ok":{"title":"论证之墙"}}');
    const cut = bytes.indexOf(0xe8) + 1;  // inside the first Chinese character
    const pieces = [bytes.slice(0, cut), bytes.slice(cut, cut + 4), bytes.slice(cut + 4)];
    const body = new ReadableStream<Uint8Array>({
      start(c) {
        for (const p of pieces) c.enqueue(p);
        c.close();
      },
    });
    vi.stubGlobal("fetch", vi.fn(async () => new Response(body)));
    expect(await httpTransport("t").invoke("doc_snapshot", {})).toEqual({ title: "论证之墙" });
  });

  it("rejects with the command's error string, or the HTTP status", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => new Response('{"err":"unknown command nope"}')));
    await expect(httpTransport("t").invoke("nope", {})).rejects.toThrow("unknown command nope");
    vi.stubGlobal("fetch", vi.fn(async () => new Response("", { status: 401 })));
    await expect(httpTransport("t").invoke("doc_snapshot", {})).rejects.toThrow("HTTP 401 for doc_snapshot");
  });
});

describe("the link to the back end", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("is lost when a request cannot be made or meets a stranger, and found by the next answer", async () => {
    const link = new Link();
    const seen: LinkState[] = [];
    link.subscribe((state) => seen.push(state));
    const t = httpTransport("t", "", link);
    const cases: [string, () => Promise<Response>, LinkState, boolean][] = [
      ["refused connection", async () => { throw new TypeError("Failed to fetch"); }, "down", true],
      ["a command's own refusal", async () => new Response('{"err":"vx:stale-document"}'), "up", false],
      ["another token (a new server on the port)", async () => new Response("", { status: 401 }), "down", true],
      ["an answer", async () => new Response('{"ok":null}'), "up", false],
    ];
    for (const [what, reply, state, transport] of cases) {
      vi.stubGlobal("fetch", vi.fn(reply));
      const err = await t.invoke("doc_save", {}).then(() => null, (e: unknown) => e);
      expect(link.state, what).toBe(state);
      expect(err !== null && isTransportError(err), what).toBe(transport);
    }
    expect(seen).toEqual(["down", "up", "down", "up"]);
  });
});

describe("window transport", () => {
  it("sends {cmd, args} and delivers events through the page hook", async () => {
    const w: Record<string, unknown> = {};
    const postMessage = vi.fn(async () => ({ ok: "0.1.0" }));
    const t = windowTransport(w, { postMessage });
    expect(await t.invoke("shell_app_version", {})).toBe("0.1.0");
    expect(postMessage).toHaveBeenCalledWith({ cmd: "shell_app_version", args: {} });

    const seen: unknown[] = [];
    const stop = t.listen("vokko-mask", (p) => seen.push(p));
    (w[EVENT_HOOK] as (n: string, p: unknown) => void)("vokko-mask", { masked: true });
    stop();
    (w[EVENT_HOOK] as (n: string, p: unknown) => void)("vokko-mask", { masked: false });
    expect(seen).toEqual([{ masked: true }]);
  });
});
