import { t } from "../i18n/active";
import { useLang, useSession, useShell, useView } from "./hooks";

export function HintBar() {
  useLang();
  useView();
  useSession();
  const key = useShell().hint();
  return <footer className="hintbar">{key ? t(key) : ""}</footer>;
}
