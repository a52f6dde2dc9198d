import "./counts.css";
import { t } from "../i18n/active";
import { useShell } from "../frame/hooks";
import { useStore } from "../state/store";
import { tallied, typed, writingCounts } from "./live";
import { useTargets } from "./part";
import { addedToday, localDate } from "./targets";

/** The top bar's counts in write mode: the open section, the main line, and today's gain. */
export function CountsChip() {
  const shell = useShell();
  useStore(typed);
  useStore(tallied);
  const { answer } = useStore(useTargets().state);
  const counts = writingCounts(shell);
  if (!counts) return null;
  const today = answer ? addedToday(counts.mainLine, answer, localDate()) : 0;
  return (
    <span className="counts" title={t("count.tip")}>
      <span title={`${t("count.sectionTip")}\n${t("count.tip")}`}>{t("count.section", { n: counts.section })}</span>
      <span title={`${t("count.mainLineTip")}\n${t("count.tip")}`}>{t("count.mainLine", { n: counts.mainLine })}</span>
      {today > 0 && <span className="today">{t("target.today", { n: today })}</span>}
    </span>
  );
}
