import { t } from "../i18n/active";
import { SLOGAN } from "../i18n/brand";
import { useLang, useShell, useView } from "./hooks";
import { pointerMoved } from "./pointer";
import { Seal } from "./Seal";
import type { StartAction } from "./startPage";
import { useStore } from "../state/store";

function label(a: StartAction): string {
  switch (a.kind) {
    case "resume":
      return t("start.resume", { file: a.name });
    case "new":
      return t("start.new");
    case "open":
      return t("start.open");
    case "recent":
      return a.name;
  }
}

function keyHint(a: StartAction): string | null {
  switch (a.kind) {
    case "new":
      return "N";
    case "open":
      return "O";
    case "resume":
      return "⏎";
    case "recent":
      return null;
  }
}

export function StartPage() {
  const lang = useLang();
  const shell = useShell();
  const view = useView();
  useStore(shell.recentRev);
  const actions = shell.startActions();
  const disabled = !shell.hasShell;
  const firstRecent = actions.findIndex((a) => a.kind === "recent");
  return (
    <main className="start">
      <div className="start-inner">
        <h1 className="wordmark"><Seal />{t("brand.wordmark")}</h1>
        <p className="slogan">{SLOGAN[lang]}</p>
        <ol className="start-list">
          {actions.map((a, i) => (
            <li key={a.kind === "recent" || a.kind === "resume" ? `${a.kind}:${a.path}` : a.kind}>
              {i === firstRecent && <div className="start-section">{t("start.recent")}</div>}
              <button
                className={`start-action${i === view.startHighlight ? " on" : ""}`}
                disabled={disabled}
                title={a.kind === "recent" || a.kind === "resume" ? `${a.path}\n${t("start.forgetHint")}` : undefined}
                onMouseMove={(e) => {
                  if (pointerMoved(e) && i !== view.startHighlight) shell.view.update({ startHighlight: i });
                }}
                onClick={() => void shell.runStart(a)}
              >
                <span className="num">{a.kind === "recent" ? a.number : ""}</span>
                <span>{label(a)}</span>
                {keyHint(a) && <kbd className="key">{keyHint(a)}</kbd>}
              </button>
            </li>
          ))}
        </ol>
        {disabled ? <p className="start-preview">{t("start.webPreview")}</p> : <p className="start-hint">{t("start.hint")}</p>}
      </div>
    </main>
  );
}

