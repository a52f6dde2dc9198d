import { t } from "../i18n/active";
import { browserKeys, keyHint } from "../keys/browserKeys";
import { usePanel } from "../panel/part";
import { useLang, useSession, useShell, useView } from "../frame/hooks";
import { useStore } from "../state/store";

export function HintBar() {
  useLang();
  useView();
  useSession();
  const shell = useShell();
  const panel = useStore(usePanel().state);
  const key = shell.hint(panel.open?.kind === "discussion");
  return <footer className="hintbar">{key ? keyHint(t(key), browserKeys(shell.platform)) : ""}</footer>;
}
