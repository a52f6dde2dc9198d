// Connects the writing pane to the page: the outline opens nodes in it, the
// palette's commands reach it, and dictation lands in it.
import type { Workbench } from "../palette/workbench";
import type { Shell } from "../frame/controller";
import type { Listen } from "../frame/events";
import { t } from "../i18n/active";
import { onInject } from "./dictation";
import { Writer } from "./writer";
import { Places } from "./places";
import { pageStore } from "../frame/settings";
import { attachProofreading } from "../proof/wire";
import { attachPreview } from "../preview/wire";

export function attachWriter(shell: Shell, bench: Workbench, listen: Listen | null): Writer {
  const writer = new Writer(shell, {
    openNode: (id) => bench.outline.enterWrite(id),
    dangling: () => shell.notice(t("notice.vxDangling")),
    openUrl: (url) => shell.openLink(url),
    openPalette: () => bench.openPalette(),
  });
  bench.writer = writer;
  writer.places = new Places(pageStore());
  // A closing or hidden tab writes down where the writer was, so a resume returns there.
  window.addEventListener("pagehide", () => writer.rememberPlace());
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") writer.rememberPlace();
  });
  bench.outline.openInEditor = (id, at) => writer.enter(id, at ?? "keep");
  attachProofreading(bench, writer);
  attachPreview(bench);
  listen?.("vokko-inject", (ev) =>
    void onInject(
      {
        session: shell.session,
        editor: writer.editor,
        writing: () => shell.view.get().writing,
        notice: (text, ms, holds) => shell.notice(text, ms, holds),
      },
      ev,
    ),
  );
  return writer;
}
