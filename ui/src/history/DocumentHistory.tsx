import { useEffect, useRef, useState } from "react";
import { t, tError } from "../i18n/active";
import type { TextKey } from "../i18n/zh";
import { useWriting } from "../editor/part";
import { useLang } from "../frame/hooks";
import { bringBack } from "./bringBack";
import { moveSelection, relativeTime } from "./model";
import { pastSections, type PastSection } from "./pastDocument";

const titleOf = (s: PastSection) => (s.role ? t(`node.role.${s.role}` as TextKey) : s.title || t("tree.untitled"));

type Save = { readonly at: number; readonly sections: number; readonly name: string | null };
type Column = "saves" | "sections";

/**
 * The document's saves, newest first; the outline as the picked one left it,
 * the sections that are gone since marked; the selected section's text; and
 * Enter to bring a gone section back.
 */
export function DocumentHistory() {
  const lang = useLang();
  const writing = useWriting();
  const shell = writing.shell;
  const [saves, setSaves] = useState<readonly Save[] | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [picked, setPicked] = useState(0);
  const [column, setColumn] = useState<Column>("saves");
  const [sections, setSections] = useState<readonly PastSection[] | null>(null);
  const [selected, setSelected] = useState(0);
  const [busy, setBusy] = useState(false);
  const kept = useRef(new Map<number, string>());
  const card = useRef<HTMLDivElement>(null);

  useEffect(() => card.current?.focus(), []);

  useEffect(() => {
    let live = true;
    // Unsent typing is saved first, so the newest save is the text as it stands.
    void shell.session
      .sendBody()
      .then(() => shell.invoke("doc_history_list", {}))
      .then((list) => live && setSaves(list))
      .catch((err: unknown) => live && setFailed(tError(err)));
    return () => {
      live = false;
    };
  }, [shell]);

  const at = saves?.[picked]?.at;
  useEffect(() => {
    if (at === undefined) return;
    let live = true;
    const show = (markdown: string) => {
      const list = pastSections(markdown, shell.session.index);
      setSections(list);
      setSelected(Math.max(0, list.findIndex((s) => s.gone)));
    };
    const have = kept.current.get(at);
    if (have !== undefined) {
      show(have);
      return;
    }
    setSections(null);
    shell.invoke("doc_history_at", { at })
      .then((markdown) => {
        kept.current.set(at, markdown);
        if (live) show(markdown);
      })
      .catch((err: unknown) => live && setFailed(tError(err)));
    return () => {
      live = false;
    };
  }, [shell, at]);

  useEffect(() => {
    card.current?.querySelector(".version.on")?.scrollIntoView({ block: "nearest" });
    card.current?.querySelector(".past.on")?.scrollIntoView({ block: "nearest" });
  }, [picked, selected]);

  const whenOf = (ms: number) => {
    const w = relativeTime(ms, Date.now(), lang);
    return t(w.key, w.values);
  };
  const section = sections?.[selected];
  const restore = (s: PastSection | undefined) => {
    if (!s || at === undefined || busy) return;
    if (!s.gone) {
      shell.notice(t("history.stillHere"));
      return;
    }
    setBusy(true);
    void bringBack(writing, s, at).finally(() => setBusy(false));
  };
  const onKey = (e: React.KeyboardEvent) => {
    if (e.nativeEvent.isComposing || !saves) return;
    const by = e.key === "ArrowDown" ? 1 : e.key === "ArrowUp" ? -1 : 0;
    if (by !== 0) {
      e.preventDefault();
      if (column === "saves") setPicked(moveSelection(picked, saves.length, by));
      else setSelected(moveSelection(selected, sections?.length ?? 0, by));
    } else if (e.key === "ArrowRight" || (e.key === "Enter" && column === "saves")) {
      e.preventDefault();
      if (sections && sections.length > 0) setColumn("sections");
    } else if (e.key === "ArrowLeft") {
      e.preventDefault();
      setColumn("saves");
    } else if (e.key === "Enter") {
      e.preventDefault();
      restore(section);
    }
  };

  return (
    <div className="card history document" role="dialog" aria-modal="true" aria-label={t("cmd.doc-history")} tabIndex={-1} ref={card} onKeyDown={onKey}>
      <h2>{t("history.docTitle")}</h2>
      {failed !== null ? (
        <p className="empty error">{failed}</p>
      ) : !saves ? (
        <p className="empty">{t("history.loading")}</p>
      ) : saves.length === 0 ? (
        <p className="empty">{t("history.docEmpty")}</p>
      ) : (
        <div className="history-body three">
          <ol className={`versions${column === "saves" ? " active" : ""}`} aria-label={t("history.saves")}>
            {saves.map((v, i) => (
              <li key={v.at}>
                <button
                  className={`version${i === picked ? " on" : ""}`}
                  tabIndex={-1}
                  title={new Date(v.at).toLocaleString(lang === "zh" ? "zh-CN" : "en-US")}
                  onClick={() => {
                    setPicked(i);
                    setColumn("saves");
                  }}
                >
                  <span className="when">{whenOf(v.at)}</span>
                  <span className="size">{v.sections === 0 ? t("history.reshaped") : t("history.sections", { n: v.sections })}</span>
                  {v.name !== null && <span className="name">{v.name}</span>}
                </button>
              </li>
            ))}
          </ol>
          <ol className={`past-outline${column === "sections" ? " active" : ""}`} aria-label={t("history.outline")}>
            {sections === null ? (
              <li className="empty">{t("history.loading")}</li>
            ) : sections.length === 0 ? (
              <li className="empty">{t("history.noSections")}</li>
            ) : (
              sections.map((s, i) => (
                <li key={`${i}-${s.id ?? ""}`}>
                  <button
                    className={`past${i === selected ? " on" : ""}${s.gone ? " gone" : ""}`}
                    tabIndex={-1}
                    style={{ paddingLeft: `${10 + 14 * (s.level - 1)}px` }}
                    onClick={() => {
                      setSelected(i);
                      setColumn("sections");
                    }}
                    onDoubleClick={() => restore(s)}
                  >
                    <span className="title">{titleOf(s)}</span>
                    {s.gone && <span className="gone-mark">{t("history.gone")}</span>}
                  </button>
                </li>
              ))
            )}
          </ol>
          <div className="past-text">
            {section && (
              <>
                <h3>{titleOf(section)}</h3>
                <div className="text">{section.body.trim() === "" ? t("history.emptyBody") : section.body.replace(/^\n+/, "")}</div>
              </>
            )}
          </div>
        </div>
      )}
    </div>
  );
}
