import type { EditorView } from "@codemirror/view";
import { useEffect, useRef, useState } from "react";
import type { DiscussionFile, MaterialMeta } from "../bridge/types";
import { t } from "../i18n/active";
import { useView } from "../frame/hooks";
import { openableLink } from "../frame/windowing";
import { Markdown } from "./Markdown";
import type { SidePanel, TalkState } from "./panel";
import { keepSource, setDraft, submit, toggleIntent } from "./talk";
import { failureText, transcriptMarkdown } from "./transcript";

/** The view follows the end when it was this close to the bottom. */
const FOLLOW_PX = 48;

/** The transcript, its sources and the status line; the input sits below the scroller. */
export function DiscussionReader(p: {
  panel: SidePanel; file: DiscussionFile | null; talk: TalkState; scroller: React.RefObject<HTMLDivElement | null>;
  search: boolean; closeSearch: () => void;
}) {
  const { panel, file, talk, scroller } = p;
  const text = file ? transcriptMarkdown(file.turns, talk.streaming) : "";
  const view = useRef<EditorView | null>(null);
  const nearEnd = useRef(true);
  const followed = useRef(talk.followRev);

  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const measure = () => (nearEnd.current = el.scrollHeight - el.scrollTop - el.clientHeight <= FOLLOW_PX);
    el.addEventListener("scroll", measure, { passive: true });
    // The input below grows when distilling is armed and the transcript's
    // box shrinks from below: a view that was at the end stays there, so the
    // last turn is not left behind the distill box.
    const resized = new ResizeObserver(() => {
      if (nearEnd.current) el.scrollTop = el.scrollHeight;
    });
    resized.observe(el);
    return () => {
      el.removeEventListener("scroll", measure);
      resized.disconnect();
    };
  }, [scroller]);

  useEffect(() => {
    const el = scroller.current;
    const sent = followed.current !== talk.followRev;
    followed.current = talk.followRev;
    if (el && (nearEnd.current || sent)) {
      // The drawn text settles a frame later; follow it then.
      requestAnimationFrame(() => {
        el.scrollTop = el.scrollHeight;
        nearEnd.current = true;
      });
    }
  }, [text, talk.followRev, talk.problem, file?.sources.length, scroller]);

  if (!file) return <p className="loading">{t("mat.loading")}</p>;
  return (
    <div className="reader discussion">
      {p.search && <Search view={view} close={p.closeSearch} />}
      {text !== "" && <Markdown text={text} label={t("cmd.discuss")} onView={(v) => (view.current = v)} />}
      {file.sources.length > 0 && (
        <ul className="sources">
          {file.sources.map((s) => (
            <li key={s.url}>
              <a href={openableLink(s.url) ?? undefined} onClick={(e) => { e.preventDefault(); panel.shell.openLink(s.url); }}>{s.title || s.url}</a>
              <button title={t("mat.keepSourceTip")} onClick={() => void keepSource(panel, s)}>{t("mat.keepSource")}</button>
            </li>
          ))}
        </ul>
      )}
      {talk.problem !== null && <p className="talk-problem" role="alert">{failureText(talk.problem)}</p>}
    </div>
  );
}

/** The status line under the transcript. */
export function TalkStatus({ talk }: { talk: TalkState }) {
  const line = talk.busy ? (talk.tool ? t("discuss.searching", { hint: talk.tool }) : t("discuss.thinking")) : talk.live ? "" : t("discuss.offline");
  return <div className={`talk-status${talk.busy ? " busy" : ""}`}>{line}</div>;
}

/** The input: Enter sends or distills, by the draft's intent. */
export function TalkInput({ panel, meta, talk }: { panel: SidePanel; meta: MaterialMeta; talk: TalkState }) {
  const { frozen } = useView();
  const ref = useRef<HTMLTextAreaElement>(null);
  const inputRev = panel.state.get().inputRev;
  useEffect(() => {
    if (inputRev > 0) ref.current?.focus();
  }, [inputRev]);
  const distilling = talk.draft.intent === "distill";
  const title = panel.listTree().titleOf(meta.anchor) ?? meta.anchorTitle;
  return (
    <div className={`talk-input${distilling ? " distilling" : ""}`}>
      <textarea
        ref={ref}
        className="prose"
        rows={distilling ? 4 : 2}
        value={talk.draft.text}
        readOnly={frozen}
        placeholder={distilling ? t("discuss.distillPlaceholder", { title }) : t("discuss.placeholder")}
        onChange={(e) => setDraft(panel, { ...talk.draft, text: e.target.value })}
        onKeyDown={(e) => {
          if (e.nativeEvent.isComposing) return;
          if (e.key === "Enter" && !e.shiftKey) {
            e.preventDefault();
            void submit(panel);
          } else if (e.key === "Escape") {
            e.preventDefault();
            e.currentTarget.closest<HTMLElement>(".side-panel")?.focus();
          }
        }}
      />
      <button className={`distill${distilling ? " on" : ""}`} aria-pressed={distilling} onClick={() => toggleIntent(panel)}>
        {t("discuss.distillBtn")}
      </button>
    </div>
  );
}

/** s in a discussion: find text in the transcript; Enter goes to the next place, Escape leaves. */
function Search({ view, close }: { view: React.RefObject<EditorView | null>; close: () => void }) {
  const [query, setQuery] = useState("");
  const from = useRef(0);
  const next = () => {
    const v = view.current;
    const q = query.trim().toLowerCase();
    if (!v || q === "") return;
    const doc = v.state.doc.toString().toLowerCase();
    let at = doc.indexOf(q, from.current);
    if (at < 0) at = doc.indexOf(q);
    if (at < 0) return;
    from.current = at + q.length;
    v.dispatch({ selection: { anchor: at, head: at + q.length }, scrollIntoView: true });
  };
  return (
    <input
      autoFocus
      className="talk-search"
      value={query}
      onChange={(e) => {
        setQuery(e.target.value);
        from.current = 0;
      }}
      onKeyDown={(e) => {
        if (e.nativeEvent.isComposing) return;
        if (e.key === "Enter") {
          e.preventDefault();
          next();
        } else if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          close();
          e.currentTarget.closest<HTMLElement>(".side-panel")?.focus();
        }
      }}
    />
  );
}
