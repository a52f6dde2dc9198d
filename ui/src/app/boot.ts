// The page's composition root. `makeParts` makes every part, hands each its
// collaborators and registers every command in the one command table;
// `boot` picks the transport, makes the frame, and connects the window's own
// events (keys, visibility, full screen, dropped files) to the parts.
import { canUpload, chooseTransport, hasShell, installTransport, invoke, listen, onLink, sendOnUnload, shellKind, uploadMaterial } from "../bridge/bridge";
import type { Listen } from "../bridge/listen";
import { pagePlatform } from "../bridge/platform";
import { CommandTable } from "../commands/table";
import { registerCountsCommands } from "../counts/commands";
import { Targets } from "../counts/targets";
import { onLinkChange } from "../doc/ownership";
import { registerEditorCommands } from "../editor/commands";
import { onInject } from "../editor/dictation";
import { Places } from "../editor/places";
import { Writer } from "../editor/writer";
import { registerFrameCommands } from "../frame/commands";
import { Shell } from "../frame/controller";
import { DoubleAlt } from "../frame/doubleAlt";
import { droppedItems, importDropped } from "../frame/drop";
import { attachEvents, pageHidden } from "../frame/events";
import { restoreKeptSettings } from "../frame/keptSettings";
import { openRequested } from "../frame/openRequest";
import { pageStore } from "../frame/settings";
import { registerGraphCommands } from "../graph/commands";
import { registerHistoryCommands } from "../history/commands";
import { t } from "../i18n/active";
import { registerOutlineCommands } from "../outline/commands";
import { Outline } from "../outline/outline";
import { keepPositions } from "../outline/resume";
import { CommandPalette } from "../palette/controller";
import { Collector } from "../panel/collecting";
import { followDiscussions, registerPanelCommands } from "../panel/commands";
import { SidePanel } from "../panel/panel";
import { keepDrawings, registerPreviewCommands } from "../preview/commands";
import { CompiledPreview } from "../preview/compiled";
import { followOpenings, registerProofCommands, underlinesFor } from "../proof/commands";
import { Proofreader } from "../proof/proofreader";
import { keepFocus } from "./focusKeeper";
import { KeyHandler } from "./keyHandler";

/** Every part of the page, made once. */
export interface Parts {
  readonly shell: Shell;
  readonly commands: CommandTable;
  readonly outline: Outline;
  readonly palette: CommandPalette;
  /** The writing pane's driver; none where there is no page to draw it (unit tests). */
  readonly writer: Writer | null;
  readonly panel: SidePanel;
  readonly collector: Collector;
  readonly proofreader: Proofreader;
  readonly preview: CompiledPreview;
  readonly targets: Targets;
}

/**
 * Makes the page's parts around one frame. `listen` follows the back end's
 * events (none in a static preview); `page` says there is a page to draw the
 * writing pane in. Parts that need each other are handed closures over the
 * parts made here; nothing is looked up or patched in afterwards.
 */
export function makeParts(shell: Shell, listen: Listen | null, page: boolean): Parts {
  const commands = new CommandTable((id) => palette.open("", id));
  const outline: Outline = new Outline(shell, {
    openInEditor: (id, at) => (writer ? writer.enter(id, at ?? "keep") : shell.view.update({ writing: true })),
    anchored: (id) => panel.anchoredAt(id),
    anchoredIn: (id) => panel.countIn(id),
  });
  keepPositions(shell, outline);
  const palette = new CommandPalette(shell, outline, commands, () => ({ readerOpen: panel.readerOpen, sessionOpen: panel.sessionOpen }));
  const proofreader: Proofreader = new Proofreader(shell, outline, () => writer);
  const writer: Writer | null = page
    ? new Writer(shell, {
        openNode: (id) => outline.enterWrite(id),
        dangling: () => shell.notice(t("notice.vxDangling")),
        openUrl: (url) => shell.openLink(url),
        openPalette: () => palette.open(),
        extensions: [underlinesFor(proofreader)],
        places: new Places(pageStore()),
      })
    : null;
  const panel: SidePanel = new SidePanel(shell, outline, writer, palette);
  const collector = new Collector(panel);
  const preview = new CompiledPreview(shell, outline, writer);
  const targets = new Targets(shell);

  registerFrameCommands(commands, shell);
  registerOutlineCommands(commands, outline);
  registerEditorCommands(commands, writer);
  registerHistoryCommands(commands, { shell, outline, writer });
  registerCountsCommands(commands, targets);
  registerPanelCommands(commands, panel, collector);
  registerProofCommands(commands, proofreader);
  registerPreviewCommands(commands, shell, preview, listen);
  registerGraphCommands(commands, shell);

  shell.materialChanges.add(() => void panel.refresh());
  if (listen) followDiscussions(panel, listen);
  if (writer) {
    followOpenings(shell, proofreader, writer);
    keepDrawings(shell);
    listen?.("vokko-inject", (ev) =>
      void onInject(
        {
          session: shell.session,
          editor: writer.editor,
          writing: () => shell.view.get().writing,
          notice: (text, ms, holds) => shell.notice(text, ms, holds),
        },
        ev,
      ),
    );
  }
  return { shell, commands, outline, palette, writer, panel, collector, proofreader, preview, targets };
}

export async function boot(): Promise<Parts> {
  installTransport(chooseTransport());
  // Before anything reads a setting: a page at a new address opens in the writer's language.
  if (hasShell()) await restoreKeptSettings();
  const shell = new Shell(invoke, pagePlatform(invoke, hasShell(), shellKind() === "window"), pageStore(), navigator.language, pageTab());
  const events = hasShell() ? listen : null;
  if (events) attachEvents(shell, events);
  onLink((state) => void onLinkChange(shell.session, state));

  const parts = makeParts(shell, events, true);
  const { writer } = parts;
  // A closing or hidden tab writes down where the writer was, so a resume returns there.
  window.addEventListener("pagehide", () => writer?.rememberPlace());
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") writer?.rememberPlace();
  });
  // Keys reach the shell after the focused element had its chance.
  const keys = new KeyHandler(parts);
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
      const editor = writer?.editor;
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
  return parts;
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
