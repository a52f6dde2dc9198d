import "./preview.css";
import { useEffect, useMemo, useRef } from "react";
import { countProse } from "../counts/count";
import { BodyPreview } from "../editor/preview";
import { t } from "../i18n/active";
import { useCommands } from "../commands/part";
import { useWriter } from "../editor/part";
import { useShell } from "../frame/hooks";
import { useCompiled } from "./part";
import { useLang } from "../frame/hooks";
import { useStore } from "../state/store";

/** The compiled article, read-only, under its heading; a click goes back to the node it came from. */
export function CompiledPane() {
  useLang();
  const shell = useShell();
  const commands = useCommands();
  const preview = useCompiled();
  const compiled = useStore(preview.compiled);
  const box = useRef<HTMLDivElement>(null);
  const view = useRef<BodyPreview | null>(null);
  const writer = useWriter();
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
        openNode: (id) => (shell.session.index?.byId.has(id) ? preview.open(id) : shell.notice(t("notice.vxDangling"))),
      },
      preview.compiled.get()?.text ?? "",
      () => t("preview.title"),
    );
    el.appendChild(p.view.dom);
    view.current = p;
    return () => {
      p.destroy();
      view.current = null;
    };
  }, [writer, shell, preview]);

  useEffect(() => {
    view.current?.show(text);
  }, [text]);

  return (
    <div className="compiled">
      <header className="compiled-head">
        <h2>{t("preview.title")}</h2>
        <span className="compiled-count" title={t("count.tip")}>{t("count.compiled", { n: words })}</span>
        <button onMouseDown={(e) => e.preventDefault()} onClick={() => commands.run("copy-compiled")} title={t("cmd.copy-compiled.hint")}>
          {t("cmd.copy-compiled")}
        </button>
        <button onMouseDown={(e) => e.preventDefault()} onClick={() => commands.run("export")} title={t("cmd.export.hint")}>
          {t("cmd.export")}
        </button>
      </header>
      {blank && <p className="compiled-empty">{t("preview.empty")}</p>}
      <div ref={box} className={`readonly-body compiled-body${blank ? " hidden" : ""}`} />
    </div>
  );
}
