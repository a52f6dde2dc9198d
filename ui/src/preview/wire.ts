// The palette's delivery and preview commands, carried out for the workbench.
import { hasShell, listen } from "../bridge/bridge";
import { keepDrawingsWith } from "../editor/display/diagram";
import type { Workbench } from "../palette/workbench";
import { compiledPreviewOf } from "./compiled";
import { copyCompiled, exportCompiled, pageClipboard, type ExportHost } from "./export";

function exportHost(bench: Workbench): ExportHost {
  const shell = bench.shell;
  return {
    invoke: shell.invoke,
    session: shell.session,
    nativeDialogs: shell.platform.nativeDialogs,
    notice: (text, ms) => shell.notice(text, ms),
    openOverlay: (o) => shell.openOverlay(o),
    closeOverlay: () => shell.closeOverlay(),
    overlay: () => shell.view.get().overlay,
    listen: hasShell() ? listen : undefined,
    reveal: (path) => shell.platform.reveal(path),
  };
}

export function runExport(bench: Workbench): void {
  void exportCompiled(exportHost(bench));
}

export function runCopy(bench: Workbench): void {
  void copyCompiled(exportHost(bench), pageClipboard);
}

export function toggleCompiled(bench: Workbench): void {
  compiledPreviewOf(bench).toggle();
}

/** Made at start, so the preview follows body writes and snapshots from the first one; every drawing the page makes is kept beside the document for its exports. */
export function attachPreview(bench: Workbench): void {
  compiledPreviewOf(bench);
  const sent = new Set<string>();
  keepDrawingsWith((syntax, code, svg) => {
    const path = bench.shell.session.path;
    const key = `${path}\n${syntax}\n${code}`;
    if (path === null || sent.has(key)) return;
    sent.add(key);
    // A drawing not kept only means an export shows its code and says so.
    bench.shell.invoke("doc_keep_diagram", { syntax, code, svg }).catch(() => sent.delete(key));
  });
}
