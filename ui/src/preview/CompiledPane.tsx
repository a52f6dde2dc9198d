import "./preview.css";
import { useEffect, useMemo, useRef } from "react";
import { countProse } from "../counts/count";
import { BodyPreview } from "../editor/preview";
import { t } from "../i18n/active";
import { useWorkbench } from "../palette/hooks";
import { useLang } from "../frame/hooks";
import { useStore } from "../state/store";
import { compiledPreviewOf } from "./compiled";
import { runCopy, runExport } from "./wire";

/** The compiled article, read-only, under its heading; a click goes back to the node it came from. */
export function CompiledPane() {
  useLang();
  const bench = useWorkbench();
  const preview = compiledPreviewOf(bench);
  const compiled = useStore(preview.compiled);
  const box = useRef<HTMLDivElement>(null);
  const view = useRef<BodyPreview | null>(null);
  const writer = bench.writer;
  const text = compiled?.text ?? "";
  const blank = compiled !== null && text.trim() === "";
  const words = useMemo(() => countProse(text), [text]);

  useEffect(() => {
    const el = box.current;
    if (!el || !writer) return;
    const p = new BodyPreview(
      {
        ...writer.displayHost(),
        write: (pos) => preview.jump(pos),
        openNode: (id) => (bench.shell.session.index?.byId.has(id) ? preview.open(id) : bench.shell.notice(t("notice.vxDangling"))),
      },
      preview.compiled.get()?.text ?? "",
    );
    el.appendChild(p.view.dom);
    view.current = p;
    return () => {
      p.destroy();
      view.current = null;
    };
  }, [writer, bench, preview]);

  useEffect(() => {
    view.current?.show(text);
  }, [text]);

  return (
    <div className="compiled">
      <header className="compiled-head">
        <h2>{t("preview.title")}</h2>
        <span className="compiled-count" title={t("count.tip")}>{t("count.compiled", { n: words })}</span>
        <button onMouseDown={(e) => e.preventDefault()} onClick={() => runCopy(bench)} title={t("cmd.copy-compiled.hint")}>
          {t("cmd.copy-compiled")}
        </button>
        <button onMouseDown={(e) => e.preventDefault()} onClick={() => runExport(bench)} title={t("cmd.export.hint")}>
          {t("cmd.export")}
        </button>
      </header>
      {blank && <p className="compiled-empty">{t("preview.empty")}</p>}
      <div ref={box} className={`readonly-body compiled-body${blank ? " hidden" : ""}`} />
    </div>
  );
}
