import "./provenance.css";
import { useEffect, useState } from "react";
import type { ProvenanceAnswer } from "../bridge/types";
import { t, tError } from "../i18n/active";
import { useLang, useShell } from "../frame/hooks";
import { bars, ownShare, type Bar } from "./model";

const ROW = 26;
const LABEL_W = 150;
const BAR_W = 260;
const DAYS_SHOWN = 14;

/** Where the words came from: one bar per source, the writer's own share made prominent. */
export function ProvenanceOverlay() {
  useLang();
  const shell = useShell();
  const [answer, setAnswer] = useState<ProvenanceAnswer | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    shell.invoke("doc_provenance", {})
      .then((a) => live && setAnswer(a))
      .catch((err: unknown) => live && setFailed(tError(err)));
    return () => {
      live = false;
    };
  }, [shell]);

  const rows = answer ? bars(answer.bySource) : [];
  return (
    <div className="card provenance" role="dialog" aria-modal="true" aria-label={t("cmd.provenance")}>
      <h2>{t("cmd.provenance")}</h2>
      {failed !== null ? (
        <p className="empty error">{failed}</p>
      ) : !answer ? (
        <p className="empty">{t("prov.loading")}</p>
      ) : answer.total === 0 ? (
        <p className="empty">{t("prov.empty")}</p>
      ) : (
        <>
          <p className="share">{t("prov.share", { pct: ownShare(answer) })}</p>
          <p className="total">{t("prov.total", { n: answer.total })}</p>
          <Chart rows={rows} />
          <Days answer={answer} />
        </>
      )}
      {answer && answer.skipped > 0 && <p className="skipped">{t("prov.skipped", { n: answer.skipped })}</p>}
    </div>
  );
}

function Chart({ rows }: { rows: readonly Bar[] }) {
  const max = Math.max(1, ...rows.map((r) => r.chars));
  const height = rows.length * ROW;
  return (
    <svg className="chart" width={LABEL_W + BAR_W + 70} height={height} role="img" aria-label={rows.map((r) => `${t(r.key)} ${r.chars}`).join(", ")}>
      {rows.map((r, i) => {
        const w = Math.max(2, (r.chars / max) * BAR_W);
        const y = i * ROW;
        return (
          <g key={r.key} className={r.own ? "own" : undefined} data-source={r.key}>
            <text x={LABEL_W - 10} y={y + ROW / 2} textAnchor="end" dominantBaseline="central" className="label">
              {t(r.key)}
            </text>
            <rect x={LABEL_W} y={y + 6} width={w} height={ROW - 12} rx={2} className="bar" />
            <text x={LABEL_W + w + 8} y={y + ROW / 2} dominantBaseline="central" className="value">
              {r.chars}
            </text>
          </g>
        );
      })}
    </svg>
  );
}

/** The last days, each a thin stacked line: the writer's part in the accent, the rest muted. */
function Days({ answer }: { answer: ProvenanceAnswer }) {
  const days = answer.byDay.slice(-DAYS_SHOWN);
  if (days.length < 2) return null;
  const max = Math.max(1, ...days.map((d) => d.total));
  const colW = 18;
  const h = 48;
  return (
    <div className="days">
      <div className="days-title">{t("prov.days")}</div>
      <svg width={days.length * colW} height={h + 14} role="img" aria-label={t("prov.days")}>
        {days.map((d, i) => {
          const total = (d.total / max) * h;
          const own = ((d.bySource["typed-self"] ?? 0) / max) * h;
          return (
            <g key={d.date}>
              <title>{`${d.date} · ${d.total}`}</title>
              <rect x={i * colW + 3} y={h - total} width={colW - 6} height={total - own} className="bar" />
              <rect x={i * colW + 3} y={h - own} width={colW - 6} height={own} className="bar own" />
              <text x={i * colW + colW / 2} y={h + 11} textAnchor="middle" className="day">
                {d.date.slice(8)}
              </text>
            </g>
          );
        })}
      </svg>
    </div>
  );
}
