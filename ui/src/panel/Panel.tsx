import "./panel.css";
import { useEffect, useRef, useState } from "react";
import type { MaterialMeta } from "../bridge/types";
import { ROOT_ID } from "../doc/snapshot";
import { t } from "../i18n/active";
import type { TextKey } from "../i18n/zh";
import { usePalette } from "../palette/part";
import { useLang, useSession, useView } from "../frame/hooks";
import { fileName } from "../frame/settings";
import { useStore } from "../state/store";
import { AssistantSettingsView } from "./AssistantSettings";
import { DiscussionReader, TalkInput, TalkStatus } from "./DiscussionReader";
import { chipLabel, metaLine, noteLine } from "./listing";
import { copyMaterial, MaterialReader, revealBlob } from "./MaterialReader";
import type { OpenItem, SidePanel } from "./panel";
import { spawn } from "./talk";
import { usePanel } from "./part";

const SCROLL_PX = 72;
const SCOPE_LABEL = { node: "mat.scope.node", subtree: "mat.scope.subtree", document: "mat.scope.document" } as const;

/** The right-hand pane's side panel: header, the list or one reader, footer. */
export function PanelPane() {
  useLang();
  const panel = usePanel();
  const palette = usePalette();
  const state = useStore(panel.state);
  const session = useSession();
  const view = useView();
  const root = useRef<HTMLElement>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const [search, setSearch] = useState(false);
  const [settings, setSettings] = useState(false);
  const open = state.open;
  const listing = panel.listing();
  const selected = panel.selectedIndex(listing);

  // The keyboard follows the panel's focus flag.
  useEffect(() => {
    const el = root.current;
    if (view.panelFocus && !view.overlay && el && !el.contains(document.activeElement)) el.focus();
  }, [view.panelFocus, view.overlay, open?.meta.id]);
  // Leaving the panel while writing gives the keyboard back to the editor.
  const hadFocus = useRef(view.panelFocus);
  useEffect(() => {
    if (hadFocus.current && !view.panelFocus && view.writing && root.current?.contains(document.activeElement)) panel.writer?.editor.focus();
    hadFocus.current = view.panelFocus;
  }, [view.panelFocus, view.writing, panel]);
  useEffect(() => setSearch(false), [open?.meta.id]);
  useEffect(() => {
    scroller.current?.querySelector(".row.on")?.scrollIntoView({ block: "nearest" });
  }, [selected, open]);

  const scrollBy = (dy: number | "top" | "end") => {
    const el = scroller.current;
    if (!el) return;
    el.scrollTop = dy === "top" ? 0 : dy === "end" ? el.scrollHeight : el.scrollTop + dy;
  };

  const readerKey = (key: string): boolean => {
    if (!open) return false;
    switch (key) {
      case "j":
      case "ArrowDown":
        scrollBy(SCROLL_PX);
        return true;
      case "k":
      case "ArrowUp":
        scrollBy(-SCROLL_PX);
        return true;
      case "g":
        scrollBy("top");
        return true;
      case "G":
        scrollBy("end");
        return true;
    }
    if (open.kind === "discussion") {
      if (key === "s") setSearch(true);
      else if (key === "q") panel.back();
      else if (key === "Enter") panel.focusInput();
      else return false;
      return true;
    }
    const file = open.file;
    if (!file) return false;
    if (key === "y" && file.kind !== "file") copyMaterial(panel, file);
    else if (key === "o" && file.kind === "link" && file.url) panel.shell.openLink(file.url);
    else if (key === "o" && file.kind === "file") revealBlob(panel, open.meta);
    else if (key === "Enter") root.current?.querySelector<HTMLInputElement>("input.field")?.focus();
    else return false;
    return true;
  };

  const listKey = (key: string): boolean => {
    const n = listing.items.length;
    switch (key) {
      case "j":
      case "ArrowDown":
        panel.select(selected + 1);
        return true;
      case "k":
      case "ArrowUp":
        panel.select(selected - 1);
        return true;
      case "g":
        panel.select(0);
        return true;
      case "G":
        panel.select(n - 1);
        return true;
      case "Enter": {
        const item = panel.selectedItem();
        if (item) void panel.openItem(item);
        return true;
      }
      case "s":
      case "S":
        panel.cycleScope();
        return true;
    }
    return false;
  };

  const onKey = (e: React.KeyboardEvent) => {
    const target = e.target as HTMLElement;
    if (e.nativeEvent.isComposing || e.ctrlKey || e.metaKey || e.altKey) return;
    // Fields and the input keep their own keys.
    if (target !== root.current && target.closest("input, textarea, audio")) return;
    if (!view.panelFocus) return;
    const used = (() => {
      if (e.key === "Escape") {
        if (search) setSearch(false);
        else if (open) panel.back();
        else panel.shell.view.update({ panelFocus: false });
        return true;
      }
      if (open ? readerKey(e.key) : listKey(e.key)) return true;
      switch (e.key) {
        case "n":
          void spawn(panel, "chat");
          return true;
        case "x":
          panel.askDelete();
          return true;
        case "m":
          panel.askMove();
          return true;
        case "/":
          palette.open();
          return true;
      }
      return false;
    })();
    if (used) e.preventDefault();
  };

  return (
    <section
      ref={root}
      className="pane side-panel"
      style={{ flexBasis: `${view.paneRatio}%` }}
      tabIndex={-1}
      aria-label={t("cmd.materials")}
      onKeyDown={onKey}
      onFocus={() => {
        if (!panel.shell.view.get().panelFocus) panel.shell.view.update({ panelFocus: true });
      }}
    >
      <Header panel={panel} open={open} focusTitle={scopeName(panel, session.focus)} openSettings={() => setSettings(true)} />
      <div className="panel-body" ref={scroller}>
        {open === null && settings ? (
          <AssistantSettingsView panel={panel} onClose={() => setSettings(false)} />
        ) : open === null ? (
          <List panel={panel} items={listing.items} orphansFrom={listing.orphansFrom} selected={selected} />
        ) : open.kind === "material" ? (
          <MaterialReader panel={panel} meta={open.meta} file={open.file} />
        ) : (
          <DiscussionReader panel={panel} file={open.file} talk={open.talk} scroller={scroller} search={search} closeSearch={() => setSearch(false)} />
        )}
      </div>
      {open?.kind === "discussion" && (
        <>
          <TalkStatus talk={open.talk} />
          <TalkInput panel={panel} meta={open.meta} talk={open.talk} />
        </>
      )}
      <footer className="panel-foot">{t(footerKey(open))}</footer>
    </section>
  );
}

function footerKey(open: OpenItem | null): TextKey {
  if (open === null) return "mat.indexHint";
  if (open.kind === "discussion") return "discuss.normalHint";
  return open.meta.kind === "file" ? "mat.fileHint" : "mat.readerHint";
}

/** The document's file name in document scope or at the root, else the focused node's title. */
function scopeName(panel: SidePanel, focus: string): string {
  const docName = fileName(panel.session.path ?? "");
  if (panel.state.get().scope === "document" || focus === ROOT_ID) return docName;
  return panel.listTree().titleOf(focus) ?? docName;
}

function Header({ panel, open, focusTitle, openSettings }: { panel: SidePanel; open: OpenItem | null; focusTitle: string; openSettings: () => void }) {
  const scope = panel.state.get().scope;
  if (open === null) {
    return (
      <header className="panel-head">
        <button className="scope" title={t("mat.scopeTip")} onClick={() => panel.cycleScope()}>{t(SCOPE_LABEL[scope])}</button>
        <span className="where">{focusTitle}</span>
        <button className="assistant" title={t("assistant.open")} aria-label={t("assistant.open")} onClick={openSettings}>⚙</button>
        <button className="new" title={t("mat.newTip")} aria-label={t("mat.newTip")} onClick={() => void spawn(panel, "chat")}>＋</button>
        <button className="close" title={`${t("cmd.close-panel")} (Ctrl+.)`} aria-label={t("cmd.close-panel")} onClick={() => panel.close()}>✕</button>
      </header>
    );
  }
  const live = open.kind === "discussion" && open.talk.live;
  return (
    <header className="panel-head reader">
      <button className="back" title={t("mat.back")} aria-label={t("mat.back")} onClick={() => panel.back()}>‹</button>
      <Chip item={open.meta} live={live} />
      <span className="where title">{open.meta.title || t("tree.untitled")}</span>
      <button className="move" onClick={() => panel.askMove()}>{t("mat.moveTo")}</button>
      <button className="delete" onClick={() => panel.askDelete()}>{t("mat.deleteBtn")}</button>
    </header>
  );
}

function Chip({ item, live }: { item: MaterialMeta; live: boolean }) {
  return <span className={`chip ${item.kind}${live ? " live" : ""}`}>{chipLabel(item)}</span>;
}

function List({ panel, items, orphansFrom, selected }: { panel: SidePanel; items: readonly MaterialMeta[]; orphansFrom: number; selected: number }) {
  if (items.length === 0) return <p className="empty">{t("mat.empty")}</p>;
  return (
    <ol className="mat-list">
      {items.map((m, i) => (
        <li key={m.id}>
          {i === orphansFrom && <div className="orphans">{t("mat.orphans")}</div>}
          <button
            className={`row${i === selected ? " on" : ""}`}
            data-material-id={m.id}
            tabIndex={-1}
            onClick={() => {
              panel.select(i);
              void panel.openItem(m);
            }}
          >
            <span className="line1">
              <Chip item={m} live={m.kind === "discussion" && m.live === true} />
              <span className="title">{m.title || t("tree.untitled")}</span>
            </span>
            <span className="meta">{metaLine(m)}</span>
            {noteLine(m) !== "" && <span className="note">{noteLine(m)}</span>}
          </button>
        </li>
      ))}
    </ol>
  );
}
