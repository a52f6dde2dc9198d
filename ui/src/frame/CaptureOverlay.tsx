import { useState } from "react";
import { t } from "../i18n/active";
import { CAPTURE_CLOSE_MS, captureKind, saveCapture, type CaptureKind } from "./capture";
import { useShell } from "./hooks";

/** One line, a kind chip, Enter to keep it. */
export function CaptureOverlay() {
  const shell = useShell();
  const [text, setText] = useState("");
  const [chosen, setChosen] = useState<CaptureKind>("idea");
  const [saving, setSaving] = useState(false);
  const [done, setDone] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const kind = captureKind(text, chosen);

  const onKey = async (e: React.KeyboardEvent) => {
    if (e.nativeEvent.isComposing) return;
    if (e.key === "Tab") {
      e.preventDefault();
      setChosen(chosen === "idea" ? "question" : "idea");
    } else if (e.key === "Escape" || (e.ctrlKey && e.key === ".")) {
      e.preventDefault();
      if (!saving) shell.closeOverlay();
    } else if (e.key === "Enter" && !saving) {
      e.preventDefault();
      setSaving(true);
      const result = await saveCapture(shell.session, text, chosen);
      setSaving(false);
      if (!result) return;
      if (!result.ok) {
        setError(result.message);
        return;
      }
      setDone(true);
      setTimeout(() => shell.closeOverlay(), CAPTURE_CLOSE_MS);
    }
  };

  return (
    <div className={`card capture${done ? " flash" : ""}`} role="dialog" aria-modal="true" aria-label={t(kind === "idea" ? "cmd.idea" : "cmd.question")}>
      <div className="capture-row">
        <span className={`kind ${kind}`}>{t(kind === "idea" ? "spark.kind.idea" : "spark.kind.question")}</span>
        <input
          autoFocus
          className="prose"
          value={text}
          placeholder={t("spark.ph")}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => void onKey(e)}
        />
      </div>
      <div className={error ? "hint error" : "hint"}>{error ?? t("spark.kindHint")}</div>
    </div>
  );
}
