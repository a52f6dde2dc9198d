// The d2 renderer's worker, loaded from the page's own origin so that it is
// served with a policy of its own: the renderer builds its layout engine from
// strings and runs WebAssembly, which the page's policy forbids. The page
// sends the renderer's worker code (a blob: address) first; messages that
// arrive while it loads wait, then go to the handler it installs.
const waiting = [];
let loading = false;

self.onmessage = (event) => {
  if (loading) {
    waiting.push(event);
    return;
  }
  loading = true;
  import(String(event.data)).then(
    () => {
      for (const e of waiting.splice(0)) self.onmessage?.(e);
    },
    (err) => self.postMessage({ type: "error", error: `d2 worker: ${err?.message ?? err}` }),
  );
};
