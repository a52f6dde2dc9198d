// The delivery and preview commands in the page's command table, and every
// drawing the page makes kept beside the document for its exports.
import type { Listen } from "../bridge/listen";
import type { CommandTable } from "../commands/table";
import { keepDrawingsWith } from "../editor/display/diagram";
import type { Shell } from "../frame/controller";
import type { CompiledPreview } from "./compiled";
import { copyCompiled, exportCompiled, pageClipboard, type ExportHost } from "./export";

function exportHost(shell: Shell, listen: Listen | null): ExportHost {
  return {
    invoke: shell.invoke,
    session: shell.session,
    nativeDialogs: shell.platform.nativeDialogs,
    notice: (text, ms) => shell.notice(text, ms),
    openOverlay: (o) => shell.openOverlay(o),
    closeOverlay: () => shell.closeOverlay(),
    overlay: () => shell.view.get().overlay,
    listen: listen ?? undefined,
    reveal: (path) => shell.platform.reveal(path),
  };
}

export function registerPreviewCommands(commands: CommandTable, shell: Shell, preview: CompiledPreview, listen: Listen | null): void {
  commands.register({
    compile: () => preview.toggle(),
    export: () => void exportCompiled(exportHost(shell, listen)),
    "copy-compiled": () => void copyCompiled(exportHost(shell, listen), pageClipboard),
  });
}

/** Every drawing the page makes is kept beside the document, so its exports show it drawn. */
export function keepDrawings(shell: Shell): void {
  const sent = new Set<string>();
  keepDrawingsWith((syntax, code, svg) => {
    const path = shell.session.path;
    const key = `${path}\n${syntax}\n${code}`;
    if (path === null || sent.has(key)) return;
    sent.add(key);
    // A drawing not kept only means an export shows its code and says so.
    shell.invoke("doc_keep_diagram", { syntax, code, svg }).catch(() => sent.delete(key));
  });
}
