import { t } from "../i18n/active";
import { useOutline, useOutlineState } from "./part";
import { useLang, useSession } from "../frame/hooks";
import { displayTitle } from "../doc/titles";

const keepFocus = (e: React.MouseEvent) => e.preventDefault();

/** The top bar's mark count and zoom chip. */
export function OutlineChips() {
  useLang();
  const outline = useOutline();
  const session = useSession();
  const { zoom, marks } = useOutlineState();
  const zoomNode = zoom !== null ? session.index?.byId.get(zoom) : undefined;
  return (
    <>
      {marks.length > 0 && <span className="chip marks" title={t("mode.markDepth", { n: marks.length })}>⌗{marks.length}</span>}
      {zoomNode && (
        <button className="chip zoom" title={t("zoom.chipTip")} onMouseDown={keepFocus} onClick={() => outline.unzoom()}>
          ◎ {displayTitle(zoomNode)}
        </button>
      )}
    </>
  );
}
