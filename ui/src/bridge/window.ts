// The desktop window: commands go through a WebKit script message handler
// registered with reply (each postMessage answers a promise); the back end
// delivers events by evaluating `window.__plumeoEvent(name, payload)`.
import { decodeEnvelope, unwrap } from "./envelope";
import { EventHub, type Transport } from "./transport";

export const HANDLER_NAME = "plumeo";
export const EVENT_HOOK = "__plumeoEvent";

interface ReplyHandler {
  postMessage(message: unknown): Promise<unknown>;
}

type WebkitWindow = {
  webkit?: { messageHandlers?: Record<string, ReplyHandler | undefined> };
  [EVENT_HOOK]?: (name: string, payload: unknown) => void;
};

export function windowHandler(w: object): ReplyHandler | undefined {
  return (w as WebkitWindow).webkit?.messageHandlers?.[HANDLER_NAME];
}

export function windowTransport(w: object, handler: ReplyHandler): Transport {
  const hub = new EventHub();
  (w as WebkitWindow)[EVENT_HOOK] = (name, payload) => hub.emit(name, payload ?? null);
  return {
    kind: "window",
    async invoke(command, args) {
      const reply = await handler.postMessage({ cmd: command, args });
      return unwrap(decodeEnvelope(reply));
    },
    listen: (event, h) => hub.add(event, h),
  };
}
