import { t } from "../i18n/active";
import { browserKeys, keyHint } from "../keys/browserKeys";
import { useLang, useSession, useShell, useView } from "./hooks";

export function HintBar() {
  useLang();
  useView();
  useSession();
  const shell = useShell();
  const key = shell.hint();
  return <footer className="hintbar">{key ? keyHint(t(key), browserKeys(shell.platform)) : ""}</footer>;
}
