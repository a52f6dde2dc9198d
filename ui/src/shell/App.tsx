import { t } from "../i18n/active";

export function App() {
  return <main>{t("brand.wordmark")}</main>;
}
