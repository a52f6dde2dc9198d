// The assistant settings, drawn in the side panel in place of the list: which
// model service holds the discussions, its address, a model per mode and
// where the key is found. The key itself is never shown, typed or sent here:
// it stays in its environment variable or its own 0600 file.
import { useEffect, useState } from "react";
import type { AssistantSettings as Settings, AssistantState } from "../bridge/types";
import { t, tError } from "../i18n/active";
import type { TextKey } from "../i18n/zh";
import type { SidePanel } from "./panel";

const MODES = ["chat", "research", "reverse-outline", "audit"] as const;
const EMPTY: Settings = { provider: "claude", base_url: "", models: {} };

type Status = { readonly ok: boolean; readonly text: string } | null;

function keyText(key: string): string {
  return key === "found" ? t("assistant.keyFound") : key === "none" ? t("assistant.keyNone") : tError(key);
}

/** Only what the writer filled in: an empty field is no setting. */
function cleaned(s: Settings): Settings {
  const models = Object.fromEntries(Object.entries(s.models).filter(([, m]) => m !== undefined && m.trim() !== ""));
  const out: Record<string, unknown> = { provider: s.provider, base_url: s.base_url.trim(), models };
  if (s.api_key_env?.trim()) out.api_key_env = s.api_key_env.trim();
  if (s.api_key_file?.trim()) out.api_key_file = s.api_key_file.trim();
  if (s.timeout_seconds !== undefined) out.timeout_seconds = s.timeout_seconds;
  return out as unknown as Settings;
}

export function AssistantSettingsView({ panel, onClose }: { panel: SidePanel; onClose: () => void }) {
  const [s, setS] = useState<Settings>(EMPTY);
  const [key, setKey] = useState<string>("");
  const [status, setStatus] = useState<Status>(null);
  const [busy, setBusy] = useState(false);

  const take = (st: AssistantState) => {
    setS(st.settings);
    setKey(st.key);
  };
  useEffect(() => {
    panel.shell.invoke("assistant_settings_get", {}).then(take, (e: unknown) => setStatus({ ok: false, text: tError(e) }));
  }, [panel]);

  const run = async (what: "save" | "test") => {
    setBusy(true);
    setStatus(what === "test" ? { ok: true, text: t("assistant.testing") } : null);
    try {
      if (what === "save") {
        take(await panel.shell.invoke("assistant_settings_set", { settings: cleaned(s) }));
        setStatus({ ok: true, text: t("assistant.saved") });
      } else {
        const { reply } = await panel.shell.invoke("assistant_test", { settings: cleaned(s) });
        setStatus({ ok: true, text: t("assistant.testOk", { reply: reply.trim() }) });
      }
    } catch (e) {
      setStatus({ ok: false, text: tError(e) });
    } finally {
      setBusy(false);
    }
  };

  const field = (label: string, value: string, change: (v: string) => void, name: string) => (
    <label className="field">
      <span>{label}</span>
      <input name={name} value={value} spellCheck={false} onChange={(e) => change(e.target.value)} />
    </label>
  );
  const service = s.provider === "openai";
  return (
    <form className="assistant-settings" onSubmit={(e) => { e.preventDefault(); void run("save"); }}>
      <h3>{t("assistant.title")}</h3>
      <fieldset>
        <legend>{t("assistant.provider")}</legend>
        {(["claude", "openai"] as const).map((p) => (
          <label key={p} className="choice">
            <input type="radio" name="provider" value={p} checked={s.provider === p} onChange={() => setS({ ...s, provider: p })} />
            {t(`assistant.${p}` as TextKey)}
          </label>
        ))}
      </fieldset>
      {service && (
        <>
          {field(t("assistant.baseUrl"), s.base_url, (v) => setS({ ...s, base_url: v }), "base_url")}
          {MODES.map((m) =>
            field(t("assistant.model", { mode: t(`discuss.mode.${m}` as TextKey) }), s.models[m] ?? "",
              (v) => setS({ ...s, models: { ...s.models, [m]: v } }), `model-${m}`))}
          {field(t("assistant.keyEnv"), s.api_key_env ?? "", (v) => setS({ ...s, api_key_env: v }), "api_key_env")}
          {field(t("assistant.keyFile"), s.api_key_file ?? "", (v) => setS({ ...s, api_key_file: v }), "api_key_file")}
          {key !== "" && <p className="key-state">{keyText(key)}</p>}
          <p className="note">{t("assistant.noWeb")}</p>
        </>
      )}
      <div className="buttons">
        {service && <button type="button" className="test" disabled={busy} onClick={() => void run("test")}>{t("assistant.test")}</button>}
        <button type="submit" className="save" disabled={busy}>{t("assistant.save")}</button>
        <button type="button" className="close" onClick={onClose}>{t("assistant.close")}</button>
      </div>
      {status && <p className={`status${status.ok ? "" : " bad"}`} role="status">{status.text}</p>}
    </form>
  );
}
