// The one way the front end reaches the back end. The transport is chosen
// once at start: the window's message handler, else browser mode's HTTP
// (when a token is known), else none (a static preview skips every call).
import type { ArgsOf, CommandName, EventName, Events, ResultOf } from "./commands";
import { httpTransport, takeToken } from "./http";
import type { LinkState } from "./link";
import { noTransport, type Transport } from "./transport";
import type { MaterialMeta } from "./types";
import { windowHandler, windowTransport } from "./window";

let active: Transport = noTransport;

export function chooseTransport(): Transport {
  if (typeof window === "undefined") return noTransport;
  const handler = windowHandler(window);
  if (handler) return windowTransport(window, handler);
  const token = takeToken(window.location, window.sessionStorage, window.history);
  return token ? httpTransport(token) : noTransport;
}

/** Installs the transport (at start, or a fake one in tests). */
export function installTransport(t: Transport): void {
  active = t;
}

/** True when a back end answers; false in a plain static preview. */
export function hasShell(): boolean {
  return active.kind !== "none";
}

export function shellKind(): Transport["kind"] {
  return active.kind;
}

/** Calls `listener` whenever the back end is lost or found again. */
export function onLink(listener: (state: LinkState) => void): () => void {
  return active.link?.subscribe(listener) ?? (() => {});
}

export function invoke<C extends CommandName>(command: C, args: ArgsOf<C>): Promise<ResultOf<C>> {
  return active.invoke(command, args) as Promise<ResultOf<C>>;
}

export function listen<E extends EventName>(event: E, handler: (payload: Events[E]) => void): () => void {
  return active.listen(event, handler as (payload: unknown) => void);
}

/** A command sent as the page closes (browser mode); false when it could not go. */
export function sendOnUnload<C extends CommandName>(command: C, args: ArgsOf<C>): boolean {
  return active.sendOnUnload?.(command, args) ?? false;
}

/** True when dropped files can be sent as bytes (browser mode, where a page cannot learn their paths). */
export function canUpload(): boolean {
  return active.upload !== undefined;
}

/** Imports a file's bytes as a material of `anchor` (browser mode). */
export function uploadMaterial(file: File, anchor: string): Promise<MaterialMeta> {
  if (!active.upload) return Promise.reject(new Error("this shell imports files by path"));
  return active.upload("shell_material_upload", { anchor, name: file.name }, file) as Promise<MaterialMeta>;
}

/** The shell's address for a local file in a granted folder, by absolute path. */
export function assetUrl(path: string): string {
  return `/asset/${encodeURIComponent(path)}${active.assetQuery ?? ""}`;
}
