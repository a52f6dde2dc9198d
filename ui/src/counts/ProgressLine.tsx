import { useEffect } from "react";
import { t } from "../i18n/active";
import { useSession, useShell, useView } from "../frame/hooks";
import { useStore } from "../state/store";
import { tallied, tallyOf, typed, writingCounts } from "./live";
import { useTargets } from "./part";
import { addedToday, localDate, progressOf } from "./targets";

/** A thin line under the top bar: the main line against the document's target, moving as the writer types. */
export function ProgressLine() {
  const shell = useShell();
  useSession();
  const view = useView();
  useStore(typed);
  useStore(tallied);
  const targets = useTargets();
  const { answer } = useStore(targets.state);
  useEffect(() => targets.refreshIfNewDay());
  const target = answer?.document ?? null;
  if (!answer || target === null) return null;
  const mainLine = (view.writing ? writingCounts(shell)?.mainLine : undefined) ?? tallyOf(shell)?.mainLine;
  if (mainLine === undefined) return null;
  const { fraction, pct } = progressOf(mainLine, target);
  const today = addedToday(mainLine, answer, localDate());
  const figure = t("target.progress", { done: mainLine, target, pct });
  const label = `${t("count.mainLine", { n: mainLine })} · ${figure} · ${t("target.today", { n: today })}`;
  return (
    <div className="progress-line" role="progressbar" aria-label={label} title={`${label}\n${t("count.tip")}`} aria-valuemin={0} aria-valuemax={target} aria-valuenow={mainLine}>
      <div className="progress-fill" style={{ width: `${fraction * 100}%` }} />
      <span className="progress-figure">{figure}</span>
    </div>
  );
}
