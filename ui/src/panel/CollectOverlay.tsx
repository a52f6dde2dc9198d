import { useEffect, useLayoutEffect, useRef } from "react";
import { t } from "../i18n/active";
import { useStore } from "../state/store";
import { useCollector } from "./part";

/** Keeps a link or a quote for the focused node: the text, its source, a note. */
export function CollectOverlay() {
  const collector = useCollector();
  const s = useStore(collector.state);
  const text = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    const el = text.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, []);
  // A long address wraps: the field grows with it (up to its CSS cap), so its
  // first line is never scrolled out of sight above the caret.
  const typed = s?.text;
  useLayoutEffect(() => {
    const el = text.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${el.scrollHeight + el.offsetHeight - el.clientHeight}px`;
  }, [typed]);
  if (!s) return null;

  const onKey = (e: React.KeyboardEvent, multiline: boolean) => {
    if (e.nativeEvent.isComposing) return;
    if (e.key === "Escape" || (e.ctrlKey && e.key === ".")) {
      e.preventDefault();
      collector.cancel();
    } else if (e.key === "Enter" && !(multiline && e.shiftKey)) {
      e.preventDefault();
      void collector.save();
    }
  };
  const link = s.kind === "link";
  return (
    <div className={`card collect${s.flash ? " flash" : ""}`} role="dialog" aria-modal="true" aria-label={t("cmd.collect")}>
      <div className="collect-row">
        <button className={`kind ${s.kind}`} title={t("collect.flip")} onClick={() => collector.flip()} disabled={s.saving}>
          {t(link ? "mat.kind.link" : "mat.kind.quote")}
        </button>
        <textarea
          ref={text}
          className="prose text"
          rows={link ? 1 : 3}
          value={s.text}
          readOnly={s.saving}
          placeholder={t(link ? "collect.ph.link" : "collect.ph.quote")}
          onChange={(e) => collector.edit({ text: e.target.value })}
          onKeyDown={(e) => onKey(e, true)}
        />
      </div>
      <input
        className="source"
        value={s.source}
        readOnly={s.saving}
        placeholder={t(link ? "collect.source.link" : "collect.source.quote")}
        onChange={(e) => collector.edit({ source: e.target.value })}
        onKeyDown={(e) => onKey(e, false)}
      />
      <input
        className="note"
        value={s.note}
        readOnly={s.saving}
        placeholder={t("collect.notePh")}
        onChange={(e) => collector.edit({ note: e.target.value })}
        onKeyDown={(e) => onKey(e, false)}
      />
      <div className={s.error ? "hint error" : "hint"}>{s.error ?? t("collect.hint")}</div>
    </div>
  );
}
