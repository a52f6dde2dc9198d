import { useEffect, useRef, useState } from "react";
import { t } from "../i18n/active";
import { SLOGAN } from "../i18n/brand";
import { CaptureOverlay } from "../frame/CaptureOverlay";
import { CheatSheet } from "../palette/CheatSheet";
import { FindOverlay } from "../find/FindOverlay";
import { HistoryOverlay } from "../history/HistoryOverlay";
import { ProvenanceOverlay } from "../provenance/ProvenanceOverlay";
import { CollectOverlay } from "../panel/CollectOverlay";
import { Palette } from "../palette/Palette";
import { useLang, useShell, useView } from "../frame/hooks";
import { pointerMoved } from "../frame/pointer";
import { Seal } from "../frame/Seal";
import type { ChooserOverlay, PromptOverlay } from "../frame/view";

/** The overlay slot: at most one overlay at a time. */
export function OverlaySlot() {
  useLang();
  const shell = useShell();
  const { overlay } = useView();
  if (!overlay) return null;
  const closeOnScrim = (e: React.MouseEvent) => {
    if (e.target === e.currentTarget && (overlay.kind === "about" || overlay.kind === "palette" || overlay.kind === "help" || overlay.kind === "find" || overlay.kind === "provenance" || overlay.kind === "history")) shell.closeOverlay();
  };
  return (
    <div className="scrim" onMouseDown={closeOnScrim}>
      {"options" in overlay ? (
        <Chooser overlay={overlay} />
      ) : overlay.kind === "prompt" ? (
        <Prompt overlay={overlay} />
      ) : overlay.kind === "about" ? (
        <About />
      ) : overlay.kind === "palette" ? (
        <Palette />
      ) : overlay.kind === "help" ? (
        <CheatSheet />
      ) : overlay.kind === "capture" ? (
        <CaptureOverlay />
      ) : overlay.kind === "find" ? (
        <FindOverlay />
      ) : overlay.kind === "provenance" ? (
        <ProvenanceOverlay />
      ) : overlay.kind === "history" ? (
        <HistoryOverlay />
      ) : overlay.kind === "collect" ? (
        <CollectOverlay />
      ) : null}
    </div>
  );
}

function Chooser({ overlay }: { overlay: ChooserOverlay }) {
  const shell = useShell();
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => ref.current?.focus(), []);
  // A long list (a big folder) keeps the lit row in sight.
  useEffect(() => {
    ref.current?.querySelector(".option.on")?.scrollIntoView({ block: "nearest" });
  }, [overlay.highlighted, overlay.options]);
  return (
    <div className={`card chooser-${overlay.kind}`} role="dialog" aria-modal="true" aria-label={overlay.title} tabIndex={-1} ref={ref}>
      <h2>{overlay.title}</h2>
      {overlay.detail !== undefined && <p className="detail">{overlay.detail}</p>}
      {overlay.options.length === 0 && overlay.empty !== undefined && <p className="empty">{overlay.empty}</p>}
      <ol className="options">
        {overlay.options.map((o, i) => (
          <li key={o.id}>
            <button
              className={`option${i === overlay.highlighted ? " on" : ""}`}
              disabled={overlay.disabled}
              tabIndex={-1}
              onMouseMove={(e) => {
                if (pointerMoved(e) && i !== overlay.highlighted) shell.highlight(i);
              }}
              onClick={() => overlay.onPick(o.id)}
            >
              <span className="num">{i + 1}</span>
              <span>{o.label}</span>
            </button>
          </li>
        ))}
      </ol>
      <div className="hint">{overlay.hint ?? t("chooser.hint")}</div>
    </div>
  );
}

function Prompt({ overlay }: { overlay: PromptOverlay }) {
  const shell = useShell();
  const [text, setText] = useState(overlay.value);
  const onKey = (e: React.KeyboardEvent) => {
    if (e.nativeEvent.isComposing) return;
    if (e.key === "Escape" && !overlay.busy) shell.closeOverlay();
    if (e.key === "Enter" && (overlay.allowEmpty || text.trim() !== "")) {
      e.preventDefault();
      void shell.confirmPrompt(text);
    }
  };
  const choice = overlay.choice;
  const [picked, setPicked] = useState(choice?.picked ?? "");
  return (
    <div className="card" role="dialog" aria-modal="true" aria-label={overlay.title}>
      <h2>{overlay.title}</h2>
      <input autoFocus value={text} onChange={(e) => setText(e.target.value)} onKeyDown={onKey} />
      {choice && (
        <label className="prompt-choice">
          {choice.label}{" "}
          <select
            value={picked}
            onKeyDown={onKey}
            onChange={(e) => {
              setPicked(e.target.value);
              setText(choice.onPick(e.target.value, text));
            }}
          >
            {choice.options.map((o) => (
              <option key={o.id} value={o.id}>{o.label}</option>
            ))}
          </select>
        </label>
      )}
      <div className="hint">{t("prompt.hint")}</div>
    </div>
  );
}

function About() {
  const lang = useLang();
  const { version } = useView();
  return (
    <div className="card about" role="dialog" aria-modal="true" aria-label={t("about.aria")}>
      <h1 className="wordmark" style={{ justifyContent: "center" }}><Seal />{t("brand.wordmark")}</h1>
      <div className="version">v{version ?? "dev"}</div>
      <p>{SLOGAN[lang]}</p>
      <p>{t("about.desc")}</p>
    </div>
  );
}
