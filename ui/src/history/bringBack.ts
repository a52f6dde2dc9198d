// Bringing a section that no longer exists back from the document's history.
// It goes in as a new section after the focused one, through the same body
// write that splits a pasted heading off into its own section, or into the
// inbox as a capture: either way one back-end change, which one undo takes
// back, journalled as a restore.
import { t, tError } from "../i18n/active";
import { isConflictSignal } from "../i18n/errors";
import type { Writing } from "../editor/writing";
import { appendedBody, landingAfter, type PastSection } from "./pastDocument";

/** Inserts `section` (as saved at `at`) and closes the view on the new section; answers whether it landed. */
export async function bringBack(w: Writing, section: PastSection, at: number): Promise<boolean> {
  const shell = w.shell;
  const s = shell.session;
  if (!(await s.verbGate()) || !s.index) return false;
  const busy = () => shell.notice(t("notice.transitionBusy"));
  const landing = landingAfter(s.index, s.focus);
  try {
    let landed: string | undefined;
    if (landing) {
      const after = s.index.byId.get(landing.after)?.body ?? "";
      const body = appendedBody(after, section, landing.level);
      const run = s.queue.guard(() => s.invoke("node_set_body", { id: landing.after, body, epoch: s.epoch }), busy);
      if (!run) return false;
      const answer = await run;
      if (answer.snapshot) s.install(answer.snapshot);
      landed = answer.structureChanged ? answer.newIds[0] : undefined;
    } else {
      const text = `${section.title}\n${section.body}`;
      const run = s.queue.guard(() => s.invoke("doc_capture", { text, kind: "idea", epoch: s.epoch }), busy);
      if (!run) return false;
      const answer = await run;
      s.install(answer.snapshot);
      landed = answer.focus;
    }
    s.countEdit();
    s.markChanged();
    if (landed === undefined || !s.index?.byId.has(landed)) return false;
    s.record({ ev: "restore", ts: Date.now(), node: landed, from: section.id, at });
    shell.closeOverlay();
    // The keyboard lands on the new section in the outline, where one undo takes it back.
    shell.view.update({ writing: false });
    s.setFocus(landed);
    shell.notice(t("history.broughtBack", { title: section.title }));
    return true;
  } catch (err) {
    shell.notice(tError(err), 8000);
    if (isConflictSignal(err)) s.conflictSignalled();
    return false;
  }
}
