import { t } from "../i18n/active";

const R = 6;
const CIRCUMFERENCE = 2 * Math.PI * R;

/** An outline row's count (the section with everything below), with a ring when the section has a target. */
export function RowCount({ words, target }: { words: number; target: number | undefined }) {
  const fraction = target ? Math.min(1, words / target) : 0;
  const tip = target
    ? `${t("count.row", { n: words })} · ${t("target.progress", { done: words, target, pct: Math.floor(fraction * 100) })}`
    : t("count.row", { n: words });
  return (
    <span className="row-count" title={`${tip}\n${t("count.tip")}`}>
      {target !== undefined && (
        <svg className={`ring${fraction >= 1 ? " full" : ""}`} width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
          <circle cx="8" cy="8" r={R} className="ring-track" />
          <circle cx="8" cy="8" r={R} className="ring-fill" strokeDasharray={`${fraction * CIRCUMFERENCE} ${CIRCUMFERENCE}`} transform="rotate(-90 8 8)" />
        </svg>
      )}
      {words}
    </span>
  );
}
