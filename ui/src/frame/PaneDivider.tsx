import { t } from "../i18n/active";
import { useShell, useView } from "./hooks";
import { dividerKey, ratioFromPointer } from "./windowing";

/** The vertical divider that sets the right pane's share of the width. */
export function PaneDivider() {
  const shell = useShell();
  const { paneRatio } = useView();
  const onPointerDown = (e: React.PointerEvent<HTMLButtonElement>) => {
    const el = e.currentTarget;
    el.setPointerCapture(e.pointerId);
    const move = (ev: PointerEvent) => shell.setPaneRatio(ratioFromPointer(ev.clientX, window.innerWidth));
    const up = () => {
      el.removeEventListener("pointermove", move);
      el.removeEventListener("pointerup", up);
    };
    el.addEventListener("pointermove", move);
    el.addEventListener("pointerup", up);
  };
  const onKeyDown = (e: React.KeyboardEvent) => {
    const next = dividerKey(paneRatio, e.key, e.shiftKey);
    if (next === null) return;
    e.preventDefault();
    e.stopPropagation();
    shell.setPaneRatio(next);
  };
  return (
    <button
      className="divider"
      role="separator"
      aria-orientation="vertical"
      aria-valuemin={25}
      aria-valuemax={75}
      aria-valuenow={paneRatio}
      aria-label={t("pane.divider")}
      title={t("pane.dividerTip")}
      onPointerDown={onPointerDown}
      onKeyDown={onKeyDown}
    />
  );
}
