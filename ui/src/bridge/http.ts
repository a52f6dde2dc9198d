// Browser mode against `plumeo serve`: POST /ipc/<command> with the bearer
// token, and one Server-Sent Events stream on /events for every event.
import { CommandError, decodeEnvelope, decodeEventData, unwrap } from "./envelope";
import { Link, TransportError } from "./link";
import { EventHub, type Transport } from "./transport";

export const TOKEN_KEY = "plumeo:token";
const KEEPALIVE_LIMIT = 60_000;
/** A stream the browser gave up on (the server answered it with an error) is opened anew this often. */
export const STREAM_RETRY_MS = 2000;

/** The token arrives once in the fragment (#token=…); it is kept for reloads. */
export function takeToken(loc: Location, store: Storage, history: History): string | null {
  const match = /(?:^#|&)token=([^&]+)/.exec(loc.hash);
  if (match?.[1]) {
    const token = decodeURIComponent(match[1]);
    store.setItem(TOKEN_KEY, token);
    history.replaceState(null, "", loc.pathname + loc.search);
    return token;
  }
  return store.getItem(TOKEN_KEY);
}

/**
 * The answer's text. Chromium's `Response.text()` decodes a large UTF-8 body
 * on the page's thread several times slower than taking the bytes and
 * decoding them in one call (a book's 13 MB: about 600 ms against 300); and
 * `arrayBuffer()` gathers the bytes in pieces of main-thread work up to
 * 60–100 ms long, where reading the stream's chunks takes half the time in
 * short tasks. The chunks are joined once and decoded in one call.
 */
async function answerText(res: Response): Promise<string> {
  if (!res.body) return new TextDecoder().decode(await res.arrayBuffer());
  const reader = res.body.getReader();
  const chunks: Uint8Array[] = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    length += value.length;
  }
  return new TextDecoder().decode(joined(chunks, length));
}

function joined(chunks: readonly Uint8Array[], length: number): Uint8Array {
  if (chunks.length === 1) return chunks[0] as Uint8Array;
  const all = new Uint8Array(length);
  let at = 0;
  for (const c of chunks) {
    all.set(c, at);
    at += c.length;
  }
  return all;
}

export function httpTransport(token: string, origin = "", link = new Link()): Transport {
  const hub = new EventHub();
  let source: EventSource | null = null;
  const attached = new Set<string>();

  const forward = (s: EventSource, event: string) =>
    s.addEventListener(event, (e) => hub.emit(event, decodeEventData((e as MessageEvent<string>).data)));
  // The browser reconnects a dropped stream by itself; one the server
  // refused (a restart in between) is closed for good and opened again here.
  const openStream = (): EventSource => {
    const s = new EventSource(`${origin}/events?token=${encodeURIComponent(token)}`);
    s.onopen = () => link.set("up");
    s.onerror = () => {
      link.set("down");
      if (s.readyState !== EventSource.CLOSED) return;
      setTimeout(() => {
        if (source !== s) return;
        source = openStream();
        for (const event of attached) forward(source, event);
      }, STREAM_RETRY_MS);
    };
    return s;
  };
  const ensureStream = (event: string) => {
    source ??= openStream();
    if (attached.has(event)) return;
    attached.add(event);
    forward(source, event);
  };
  const lost = (command: string, err: unknown): TransportError => {
    link.set("down");
    return new TransportError(`${err instanceof Error ? err.message : String(err)} (${command})`);
  };
  /** A request that got no answer from our back end: it is gone (or another one took its port). */
  const reach = async (command: string, init: RequestInit, query = ""): Promise<Response> => {
    let res: Response;
    try {
      res = await fetch(`${origin}/ipc/${encodeURIComponent(command)}${query}`, init);
    } catch (err) {
      throw lost(command, err);
    }
    if (res.status === 401 || res.status >= 500) {
      link.set("down");
      throw new TransportError(`HTTP ${res.status} for ${command}`);
    }
    link.set("up");
    return res;
  };

  return {
    kind: "browser",
    link,
    // Asset requests carry the token too; an <img> cannot send a header.
    assetQuery: `?token=${encodeURIComponent(token)}`,
    async invoke(command, args) {
      const res = await reach(command, {
        method: "POST",
        headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
        // Chromium copies a string body on the page's thread at some 15 MB/s
        // (a 1,000,000-character section's send: about 200 ms); a Blob of it is
        // made about five times faster and handed over without that copy.
        body: new Blob([JSON.stringify(args)]),
      });
      if (!res.ok) throw new CommandError(`HTTP ${res.status} for ${command}`);
      let text: string;
      try {
        text = await answerText(res);
      } catch (err) {
        // The server went away in the middle of its answer.
        throw lost(command, err);
      }
      return unwrap(decodeEnvelope(text));
    },
    async upload(command, params, body) {
      const query = new URLSearchParams(params).toString();
      const res = await reach(command, {
        method: "POST",
        headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/octet-stream" },
        body,
      }, `?${query}`);
      // A refused upload still answers the envelope; anything else is the transport's failure.
      if (!(res.headers.get("Content-Type") ?? "").startsWith("application/json")) throw new CommandError(`HTTP ${res.status} for ${command}`);
      return unwrap(decodeEnvelope(await answerText(res)));
    },
    listen(event, handler) {
      ensureStream(event);
      return hub.add(event, handler);
    },
    sendOnUnload(command, args) {
      const body = JSON.stringify(args);
      // A keepalive request survives the page up to 64 KB in flight.
      if (new TextEncoder().encode(body).length > KEEPALIVE_LIMIT) return false;
      try {
        void fetch(`${origin}/ipc/${encodeURIComponent(command)}`, {
          method: "POST",
          keepalive: true,
          headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
          body,
        }).catch(() => {});
        return true;
      } catch {
        return false;
      }
    },
  };
}
