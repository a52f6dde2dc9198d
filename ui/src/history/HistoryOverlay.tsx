import "./history.css";
import { unifiedMergeView } from "@codemirror/merge";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { useEffect, useRef, useState } from "react";
import type { HistoryVersion } from "../bridge/types";
import { t, tError } from "../i18n/active";
import { displayTitle } from "../doc/titles";
import { useWriting } from "../editor/part";
import { useLang, useView } from "../frame/hooks";
import { DocumentHistory } from "./DocumentHistory";
import { moveSelection, relativeTime } from "./model";
import { currentText, restoreHeading, restoreVersion } from "./restore";

type Version = { readonly title: string; readonly body: string };

/** What the selected version would change: the editor shows the version, the current text is the original. */
function diffState(version: string, current: string): EditorState {
  return EditorState.create({
    doc: version,
    extensions: [
      EditorState.readOnly.of(true),
      EditorView.editable.of(false),
      EditorView.lineWrapping,
      unifiedMergeView({ original: current, mergeControls: false, collapseUnchanged: { margin: 2, minSize: 6 } }),
    ],
  });
}

/** The history view: of the whole document, or of one section. */
export function HistoryOverlay() {
  const { overlay } = useView();
  return overlay?.kind === "history" && overlay.document ? <DocumentHistory /> : <SectionHistory />;
}

/** The saved versions of the section, newest first, with the selected one's difference from now. */
function SectionHistory() {
  const lang = useLang();
  const writing = useWriting();
  const shell = writing.shell;
  const { overlay } = useView();
  const node = overlay?.kind === "history" ? overlay.node : "";
  const [versions, setVersions] = useState<readonly HistoryVersion[] | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [selected, setSelected] = useState(0);
  const [shown, setShown] = useState<Version | null>(null);
  /** The name being typed for the selected version; null while not naming. */
  const [naming, setNaming] = useState<string | null>(null);
  const current = useRef("");
  const bodies = useRef(new Map<string, Version>());
  const card = useRef<HTMLDivElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const diff = useRef<EditorView | null>(null);

  useEffect(() => card.current?.focus(), []);

  useEffect(() => {
    let live = true;
    // Unsent typing goes first, so the newest version and the current text agree.
    void shell.session
      .sendBody()
      .then(() => shell.invoke("node_history", { id: node }))
      .then((list) => {
        if (!live) return;
        current.current = currentText(writing, node);
        setVersions(list);
      })
      .catch((err: unknown) => live && setFailed(tError(err)));
    return () => {
      live = false;
    };
  }, [shell, writing, node]);

  const version = versions?.[selected];
  const digest = version?.digest;
  useEffect(() => {
    if (digest === undefined) return;
    const kept = bodies.current.get(digest);
    if (kept) {
      setShown(kept);
      return;
    }
    let live = true;
    setShown(null);
    shell.invoke("node_history_get", { id: node, digest })
      .then((v) => {
        bodies.current.set(digest, v);
        if (live) setShown(v);
      })
      .catch((err: unknown) => live && setFailed(tError(err)));
    return () => {
      live = false;
    };
  }, [shell, node, digest]);

  useEffect(() => {
    const el = box.current;
    if (!el || !shown) return;
    if (diff.current) diff.current.setState(diffState(shown.body, current.current));
    else diff.current = new EditorView({ state: diffState(shown.body, current.current), parent: el });
  }, [shown]);
  useEffect(() => () => diff.current?.destroy(), []);

  useEffect(() => {
    card.current?.querySelector(".version.on")?.scrollIntoView({ block: "nearest" });
  }, [selected]);

  const whenOf = (v: HistoryVersion) => {
    const w = relativeTime(v.at, Date.now(), lang);
    return t(w.key, w.values);
  };
  const restore = () => {
    if (version && shown && shown === bodies.current.get(version.digest)) restoreVersion(writing, node, shown.body, whenOf(version));
  };
  const shownNode = shell.session.index?.byId.get(node);
  // The inbox and the graveyard are named by their role, the root by the file: no heading to restore.
  const headed = shownNode !== undefined && shownNode.role === undefined && shownNode.parent !== undefined;
  const nameVersion = (v: HistoryVersion, typed: string) => {
    const name = typed.trim();
    setNaming(null);
    card.current?.focus();
    if (name === (v.name ?? "")) return;
    shell.invoke("history_name", { id: node, digest: v.digest, name })
      .then(() => {
        // A name belongs to the text, so every row of that text carries it.
        setVersions((list) => list?.map((x) => (x.digest === v.digest ? { ...x, name: name === "" ? null : name } : x)) ?? null);
        shell.notice(name === "" ? t("history.unnamed") : t("history.named", { name }));
      })
      .catch((err: unknown) => shell.notice(tError(err), 8000));
  };
  const onNameKey = (e: React.KeyboardEvent<HTMLInputElement>) => {
    e.stopPropagation();
    if (e.nativeEvent.isComposing || !version) return;
    if (e.key === "Enter") {
      e.preventDefault();
      nameVersion(version, e.currentTarget.value);
    } else if (e.key === "Escape") {
      // Leaves the naming, not the view.
      e.preventDefault();
      setNaming(null);
      card.current?.focus();
    }
  };
  const onKey = (e: React.KeyboardEvent) => {
    if (e.nativeEvent.isComposing || !versions) return;
    const plain = !e.ctrlKey && !e.altKey && !e.metaKey;
    if (e.key === "n" && plain && version) {
      e.preventDefault();
      setNaming(version.name ?? "");
    } else if (e.key === "t" && plain && version && headed) {
      e.preventDefault();
      if (version.title === shownNode?.title) shell.notice(t("history.sameHeading"));
      else void restoreHeading(writing, node, version.title, whenOf(version));
    } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      setSelected(moveSelection(selected, versions.length, e.key === "ArrowDown" ? 1 : -1));
    } else if (e.key === "Enter") {
      e.preventDefault();
      restore();
    }
  };

  const title = shownNode ? displayTitle(shownNode) : "";
  const same = shown !== null && shown.body === current.current;
  return (
    <div className="card history" role="dialog" aria-modal="true" aria-label={t("cmd.history")} tabIndex={-1} ref={card} onKeyDown={onKey}>
      <h2>{t("history.title", { title })}</h2>
      {failed !== null ? (
        <p className="empty error">{failed}</p>
      ) : !versions ? (
        <p className="empty">{t("history.loading")}</p>
      ) : versions.length === 0 ? (
        <p className="empty">{t("history.empty")}</p>
      ) : (
        <div className="history-body">
          <ol className="versions">
            {versions.map((v, i) => (
              <li key={`${v.at}-${v.digest}`}>
                <button
                  className={`version${i === selected ? " on" : ""}`}
                  tabIndex={-1}
                  title={new Date(v.at).toLocaleString(lang === "zh" ? "zh-CN" : "en-US")}
                  onClick={() => setSelected(i)}
                  onDoubleClick={restore}
                >
                  <span className="when">{whenOf(v)}</span>
                  <span className="size">{t("history.chars", { n: v.chars })}</span>
                  {v.name !== null && <span className="name">{v.name}</span>}
                </button>
                {naming !== null && i === selected && (
                  <input
                    className="version-name"
                    autoFocus
                    value={naming}
                    maxLength={200}
                    aria-label={t("history.nameLabel")}
                    placeholder={t("history.nameLabel")}
                    onChange={(e) => setNaming(e.target.value)}
                    onKeyDown={onNameKey}
                    onBlur={() => setNaming(null)}
                  />
                )}
              </li>
            ))}
          </ol>
          <div className="history-diff">
            {version && headed && version.title !== shownNode?.title && (
              <p className="heading-then">{t("history.headingThen", { title: version.title })}</p>
            )}
            {same && <p className="same">{t("history.same")}</p>}
            <div ref={box} className={`diff-view${same ? " hidden" : ""}`} />
            <p className="legend">{t("history.legend")}</p>
          </div>
        </div>
      )}
    </div>
  );
}
