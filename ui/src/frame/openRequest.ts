// A file the writer asked to open from outside the page (`plumeo FILE`, a
// second launch, `plumeo serve FILE`). The back end keeps it until taken, so
// the page asks once as it loads and again on each "open-file" event; the
// switch is the ordinary one, so the current document is left safely first.
// Of several files asked for at once only the first opens; the writer is
// told which others did not.
// Until the answer (and the switch) is in, the start page is not drawn: a
// window opened on a file shows that file first, not the start page.
import { t } from "../i18n/active";
import type { Shell } from "./controller";

const fileName = (path: string) => path.slice(path.lastIndexOf("/") + 1);

export async function openRequested(shell: Shell): Promise<void> {
  // Set before the first await: the page's first frame already knows to wait.
  shell.view.update({ opening: true });
  try {
    let path: string | null;
    try {
      path = await shell.invoke("shell_take_open_file", {});
    } catch {
      return;  // a back end without the command: nothing was asked
    }
    if (path === null) return;
    let others: string[] = [];
    try {
      others = await shell.invoke("shell_take_not_opened", {});
    } catch {
      // an older back end opens one file and keeps no others
    }
    await shell.openPath(path);
    if (others.length > 0)
      shell.notice(t("notice.notOpened", { first: fileName(path), others: others.map(fileName).join(t("list.sep")) }), 12000);
  } finally {
    shell.view.update({ opening: false });
  }
}
