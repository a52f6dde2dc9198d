import "./palette.css";
import { useEffect, useMemo, useRef } from "react";
import { t, tDynamic } from "../i18n/active";
import { useLang, useSession, useShell } from "../frame/hooks";
import { pointerMoved } from "../frame/pointer";
import { usePalette, usePaletteState } from "./part";
import { paletteKey, paletteRows, typed, type Row } from "./model";
import { SECTION_LETTER } from "../commands/registry";

/** Rows drawn around the highlight; a node picker on a large document holds thousands. */
const WINDOW = 60;

export function Palette() {
  useLang();
  const session = useSession();
  const shell = useShell();
  const palette = usePalette();
  const state = usePaletteState();
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLOListElement>(null);
  const { rows, grouped } = useMemo(() => paletteRows(state, palette.context()), [state, palette, session.index]);

  useEffect(() => input.current?.focus(), [state.target]);
  useEffect(() => {
    list.current?.querySelector(".option.on")?.scrollIntoView({ block: "nearest" });
  }, [state.highlight]);

  const onKey = (e: React.KeyboardEvent) => {
    const action = paletteKey(state, rows.length, {
      key: e.key, ctrl: e.ctrlKey, alt: e.altKey, meta: e.metaKey, composing: e.nativeEvent.isComposing,
    });
    switch (action.kind) {
      case "none":
        return;
      case "state":
        palette.state.set(action.state);
        break;
      case "close":
        shell.closeOverlay();
        break;
      case "run": {
        const row = rows[action.index];
        if (row) palette.runRow(row);
        break;
      }
    }
    e.preventDefault();
  };

  const from = Math.max(0, Math.min(state.highlight - WINDOW / 2, rows.length - WINDOW));
  const shown = rows.slice(from, from + WINDOW);
  return (
    <div className="card palette" role="dialog" aria-modal="true" aria-label={t(state.target ? "palette.targetPh" : "palette.ph")}>
      <input
        ref={input}
        value={state.query}
        placeholder={t(state.target ? "palette.targetPh" : "palette.ph")}
        readOnly={state.selecting}
        onChange={(e) => palette.state.set(typed(state, e.target.value))}
        onKeyDown={onKey}
      />
      <ol className="options" ref={list}>
        {shown.map((row, i) => (
          <PaletteRow
            key={`${row.kind}:${row.id}`}
            row={row}
            on={from + i === state.highlight}
            heading={grouped && row.kind === "command" && (from + i === 0 || rows[from + i - 1]?.kind !== "command" || (rows[from + i - 1] as { section: string }).section !== row.section)}
            filtered={!grouped && state.query.trim() !== ""}
            onPick={() => palette.runRow(row)}
            onHover={() => {
              if (from + i !== state.highlight) palette.state.set({ ...state, highlight: from + i });
            }}
          />
        ))}
      </ol>
      {rows.length === 0 && <div className="hint">{t("palette.empty")}</div>}
      <div className="hint">{t(state.selecting ? "palette.navHint" : "palette.hint")}</div>
    </div>
  );
}

function PaletteRow({ row, on, heading, filtered, onPick, onHover }: { row: Row; on: boolean; heading: boolean; filtered: boolean; onPick: () => void; onHover: () => void }) {
  const disabled = row.kind === "command" && !row.enabled;
  return (
    <li>
      {heading && row.kind === "command" && (
        <div className="section-head">
          {tDynamic(`cmd.section.${row.section}`)} <span className="letter">:{SECTION_LETTER[row.section]}</span>
        </div>
      )}
      <button className={`option${on ? " on" : ""}${disabled ? " disabled" : ""}`} tabIndex={-1} onMouseMove={(e) => pointerMoved(e) && onHover()} onClick={onPick}>
        {row.kind === "command" && <span className="abbr">{row.abbr}</span>}
        <span className="label">
          {row.label}
          {disabled && <span className="unavailable"> {t("palette.unavailable")}</span>}
          {row.detail && <span className="detail">{row.detail}</span>}
        </span>
        {row.kind === "command" && filtered && <span className="section">{tDynamic(`cmd.section.${row.section}`)}</span>}
        {row.kind === "command" && row.keys && <kbd>{row.keys}</kbd>}
      </button>
    </li>
  );
}
