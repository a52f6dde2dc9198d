// Starting the page: pick the transport, build the shell, and connect the
// window's own events (keys, visibility, full screen, dropped files).
import { chooseTransport, hasShell, installTransport, invoke, listen, onLink, sendOnUnload, shellKind } from "../bridge/bridge";
import { onLinkChange } from "../doc/ownership";
import { Shell } from "../frame/controller";
import { DoubleAlt } from "../frame/doubleAlt";
import { droppedItems, importDropped } from "../frame/drop";
import { canUpload, uploadMaterial } from "../bridge/bridge";
import { attachEvents, pageHidden } from "../frame/events";
import { KeyHandler } from "../keys/handle";
import { workbenchOf } from "../palette/workbench";
import { pagePlatform } from "../bridge/platform";
import { pageStore } from "../frame/settings";
import { attachWriter } from "../editor/attach";
import { attachPanel } from "../panel/wire";
import { openRequested } from "../frame/openRequest";
import { keepFocus } from "./focusKeeper";
import { restoreKeptSettings } from "../frame/keptSettings";

export async function boot(): Promise<Shell> {
  installTransport(chooseTransport());
  // Before anything reads a setting: a page at a new address opens in the writer's language.
  if (hasShell()) await restoreKeptSettings();
  const shell = new Shell(invoke, pagePlatform(invoke, hasShell(), shellKind() === "window"), pageStore(), navigator.language, pageTab());
  if (hasShell()) attachEvents(shell, listen);
  onLink((state) => void onLinkChange(shell.session, state));

  const bench = workbenchOf(shell);
  attachWriter(shell, bench, hasShell() ? listen : null);
  attachPanel(bench, hasShell() ? listen : null);
  // Keys reach the shell after the focused element had its chance.
  const keys = new KeyHandler(bench);
  window.addEventListener("keydown", (e) => {
    if (e.defaultPrevented) return;
    const used = keys.keyDown({
      key: e.key, ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey, meta: e.metaKey, composing: e.isComposing,
    }, e.timeStamp);
    if (used) e.preventDefault();
  });
  keepFocus({
    subscribe: (changed) => {
      const views = shell.view.subscribe(changed);
      const notices = shell.notices.subscribe(changed);
      return () => {
        views();
        notices();
      };
    },
    // An overlay reads the keys itself; one without an input must not hand them to the editor behind it.
    paused: () => shell.view.get().frozen || shell.view.get().overlay !== null,
    fallback: () => {
      const editor = bench.writer?.editor;
      if (shell.mode() === "write" && editor?.nodeId() != null) editor.focus();
    },
  });
  const doubleAlt = new DoubleAlt();
  window.addEventListener("keyup", (e) => {
    const others = e.ctrlKey || e.shiftKey || e.metaKey;
    const canOpen = shell.view.get().overlay === null && shell.session.index !== null;
    if (doubleAlt.keyUp(e.key, others, e.timeStamp, canOpen)) shell.openCapture();
  });
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") pageHidden(shell);
  });
  // Closing a browser tab runs no exit handshake: the last text leaves with the page.
  if (shellKind() === "browser") {
    window.addEventListener("pagehide", () => {
      shell.session.sendOnClose(sendOnUnload);
      // Another tab may take the document at once: this one has sent all it holds.
      if (shell.session.path !== null) sendOnUnload("doc_release", { tab: shell.session.tab });
    });
    // Text the back end lacks while it is gone: the browser asks before the tab closes.
    window.addEventListener("beforeunload", (e) => {
      if (shell.session.link === "down" && shell.session.unsent.any) e.preventDefault();
    });
  }
  document.addEventListener("fullscreenchange", () => {
    if (!document.fullscreenElement) shell.fullscreenLeft();
  });
  connectDrop(shell);
  if (hasShell()) {
    listen("open-file", () => void openRequested(shell));
    void openRequested(shell);
  }
  return shell;
}

/** A name for this tab, kept across its reloads (session storage is per tab). */
function pageTab(): string {
  // getRandomValues, not randomUUID: the window's own scheme is not a secure context.
  const made = () => Array.from(crypto.getRandomValues(new Uint8Array(12)), (b) => b.toString(16).padStart(2, "0")).join("");
  try {
    const kept = sessionStorage.getItem(TAB_KEY);
    if (kept) return kept;
    const tab = made();
    sessionStorage.setItem(TAB_KEY, tab);
    return tab;
  } catch {
    return made();
  }
}

const TAB_KEY = "plumeo:tab";

/** The node of the tree row or card under the pointer: the element carrying a node id. */
function nodeUnder(target: EventTarget | null): string | null {
  return target instanceof Element ? target.closest("[data-node-id]")?.getAttribute("data-node-id") ?? null : null;
}

function connectDrop(shell: Shell): void {
  let depth = 0;
  // WebKit lists a file drag only by its uri list: the window's drags count by that too.
  const fileTypes = shellKind() === "window" ? ["Files", "text/uri-list"] : ["Files"];
  const hasFiles = (e: DragEvent) => fileTypes.some((type) => e.dataTransfer?.types.includes(type) ?? false);
  window.addEventListener("dragenter", (e) => {
    if (!hasFiles(e)) return;
    depth += 1;
    shell.view.update({ dropping: true });
  });
  window.addEventListener("dragleave", () => {
    depth = Math.max(0, depth - 1);
    if (depth === 0) shell.view.update({ dropping: false, dropTarget: null });
  });
  window.addEventListener("dragover", (e) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    const dropTarget = nodeUnder(e.target);
    if (dropTarget !== shell.view.get().dropTarget) shell.view.update({ dropTarget });
  });
  window.addEventListener("drop", (e) => {
    if (!hasFiles(e)) return;
    e.preventDefault();
    depth = 0;
    shell.view.update({ dropping: false, dropTarget: null });
    const uriList = e.dataTransfer?.getData("text/uri-list") ?? "";
    const files = [...(e.dataTransfer?.files ?? [])];
    const source = { kind: shellKind(), canUpload: canUpload(), windowPaths: () => invoke("shell_dropped_paths", {}) };
    void droppedItems(uriList, files, source).then((items) => importDropped(shell, items, nodeUnder(e.target), uploadMaterial));
  });
}
