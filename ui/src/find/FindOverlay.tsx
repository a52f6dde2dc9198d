import "./find.css";
import { useEffect, useRef, useState } from "react";
import type { SearchMatch } from "../bridge/types";
import { t, tError } from "../i18n/active";
import { ancestorPath } from "../outline/labels";
import { displayTitle } from "../doc/titles";
import { useWriting } from "../editor/part";
import { FIND_PAUSE_MS, initialFind, move, snippetParts, withAnswer, type FindState } from "./model";
import { openMatch } from "./open";

/** Find across the document: a query field, the matches grouped by section. */
export function FindOverlay() {
  const writing = useWriting();
  const [s, setS] = useState<FindState>(initialFind);
  const generation = useRef(0);
  const list = useRef<HTMLOListElement>(null);

  useEffect(() => {
    const gen = ++generation.current;
    if (s.query === "") return;
    const timer = setTimeout(() => {
      // The open section's unsent text goes first, so the offsets fit the editor.
      void writing.shell.session
        .sendBody()
        .then(() => writing.shell.invoke("doc_search", { query: s.query }))
        .then((answer) => {
          if (gen === generation.current) setS((cur) => withAnswer(cur, answer));
        })
        .catch((err: unknown) => {
          if (gen === generation.current) setS((cur) => ({ ...cur, failed: tError(err) }));
        });
    }, FIND_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [s.query, writing]);

  useEffect(() => {
    list.current?.querySelector(".match.on")?.scrollIntoView({ block: "nearest" });
  }, [s.selected]);

  const matches = s.answer?.matches ?? [];
  const onKey = (e: React.KeyboardEvent) => {
    if (e.nativeEvent.isComposing) return;
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      setS(move(s, e.key === "ArrowDown" ? 1 : -1));
    } else if (e.key === "Enter") {
      e.preventDefault();
      const m = matches[s.selected];
      if (m) openMatch(writing, m);
    }
  };

  const tree = writing.outline.tree();
  const summary =
    s.query === "" || !s.answer
      ? t("find.hint")
      : s.answer.total === 0
        ? t("find.none")
        : s.answer.total > matches.length
          ? t("find.capped", { shown: matches.length, total: s.answer.total })
          : t("find.count", { total: s.answer.total });
  return (
    <div className="card find" role="dialog" aria-modal="true" aria-label={t("cmd.find")}>
      <input
        autoFocus
        className="prose"
        value={s.query}
        placeholder={t("find.placeholder")}
        spellCheck={false}
        onChange={(e) => setS({ ...initialFind, query: e.target.value })}
        onKeyDown={onKey}
      />
      <div className={s.failed ? "find-summary error" : "find-summary"}>{s.failed ?? summary}</div>
      <ol className="find-groups" ref={list}>
        {s.groups.map((g, gi) => {
          const node = tree?.node(g.node);
          const path = tree && node ? [ancestorPath(tree, g.node), displayTitle(node)].filter(Boolean).join(" › ") : g.node;
          return (
            <li key={`${g.node}:${gi}`} className="find-group">
              <div className="find-path">{path}</div>
              <ol>
                {g.matches.map((i) => (
                  <MatchRow key={i} match={matches[i] as SearchMatch} on={i === s.selected} pick={() => openMatch(writing, matches[i] as SearchMatch)} />
                ))}
              </ol>
            </li>
          );
        })}
      </ol>
      <div className="hint">{t("find.keys")}</div>
    </div>
  );
}

function MatchRow({ match, on, pick }: { match: SearchMatch; on: boolean; pick: () => void }) {
  const [before, marked, after] = snippetParts(match);
  return (
    <li>
      <button className={`match${on ? " on" : ""}`} tabIndex={-1} onClick={pick}>
        {match.field === "title" && <span className="find-field">{t("find.inTitle")}</span>}
        <span className="find-snippet prose">
          {before}
          <mark>{marked}</mark>
          {after}
        </span>
      </button>
    </li>
  );
}
