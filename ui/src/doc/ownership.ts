// Who holds the document, seen from the page: the back end going away and
// coming back (the page keeps the text, then opens the document again and
// sends what is owed), another tab taking the document (this page sends
// everything, saves and lets go, then offers to take it back), and text an
// earlier page left in local storage (sent when its document opens here).
import type { Events } from "../bridge/commands";
import type { LinkState } from "../bridge/link";
import type { Snapshot } from "../bridge/types";
import { t, tError } from "../i18n/active";
import { fullSave } from "./fullSave";
import type { DocSession } from "./session";

/** A notice that stays until the link changes again. */
const UNTIL_BACK_MS = 24 * 3600 * 1000;

/** The transport lost or found the back end. */
export function onLinkChange(s: DocSession, state: LinkState): Promise<void> {
  if (state === s.link) return Promise.resolve();
  s.setLink(state);
  s.changed();
  if (state === "down") {
    // The server quit with this tab open: the tab keeps taking the writer's text for the next one.
    while (s.queue.sealed) s.queue.unseal();
    s.ui.notice(t("link.down"), UNTIL_BACK_MS);
    return Promise.resolve();
  }
  return reattach(s);
}

/**
 * Back in touch: a back end that still holds this page's document only
 * needs what is owed; a new run (a restart, a crash) gets the document
 * opened again first, in place, without losing the editor or the owed text.
 */
async function reattach(s: DocSession): Promise<void> {
  const path = s.path;
  if (path === null || s.moved !== null) {
    s.ui.notice(t("link.back"), 4000);
    return;
  }
  try {
    const held: Snapshot | null = await s.invoke("doc_snapshot", {}).catch(() => null);
    if (s.path !== path || s.link !== "up") return;
    if (!held || held.path !== path || held.epoch !== s.epoch) {
      const opened = await s.invoke("doc_open", { path, ...s.holding });
      if (s.path !== path) return;
      // Owed before the install, so the editor keeps its text over the file's older one.
      for (const b of s.unsent.entries()) if (!s.bodies.owedFor(b.node)) s.bodies.hold(s.bodies.write(b.node, b.body, s.epoch));
      s.adopt(opened);
      s.invoke("watch_document", { path }).catch(() => {});
      s.scheduleContext();
      // Text the old run took but never saved is not in the file it read: it goes again.
      await restoreUnsent(s);
    }
    await s.flushBodies();
    s.markChanged();
    s.ui.notice(t("link.back"), 4000);
  } catch (err) {
    s.ui.notice(t("link.reopenFailed", { err: tError(err) }), 12000);
  }
}

/**
 * "doc-moved": another page opens a document while this one holds it. This
 * page sends what it holds and saves, lets go, and shows where its document
 * went. Text that still could not be sent goes to a recovery bundle.
 */
export async function onDocMoved(s: DocSession, ev: Events["doc-moved"]): Promise<void> {
  const path = s.path;
  if (ev.tab !== s.tab || s.tab === "" || path === null) return;
  await s.queue.run(async () => {
    if (s.path !== path) return;
    if (!s.hold.held) await fullSave(s);
    const left = s.takeUnsent();
    if (left.length > 0) await s.keepStray(left);
    await s.invoke("doc_release", { tab: s.tab }).catch(() => {});
    s.resetPerDocument();
    s.unload(path);
    s.setSaveState("none");
    s.changed();
  });
  s.ui.documentMoved(path);
}

/**
 * A document just opened here: text an earlier page of it left unconfirmed
 * (a crashed tab, a server that died) is sent now, or kept in a recovery
 * bundle when its section is gone. Text the file already holds is dropped.
 */
export async function restoreUnsent(s: DocSession): Promise<void> {
  const path = s.path;
  if (path === null) return;
  s.unsent.switchTo(path);
  const left = s.unsent.takeLeft(path);
  if (left.length === 0) return;
  const stray = [];
  for (const b of left) {
    const node = s.index?.byId.get(b.node);
    if (!node) stray.push(s.bodies.write(b.node, b.body, s.epoch));
    else if (node.body === b.body) s.unsent.drop(b.node, b.body);
    else s.bodies.hold(s.bodies.write(b.node, b.body, s.epoch));
  }
  // The titles were kept with the text: the document has no node left to name them.
  if (stray.length > 0) await s.keepStray(stray.map((w) => ({ ...w, title: left.find((b) => b.node === w.node)?.title })));
  if (!s.bodies.behind) return;
  await s.flushBodies();
  s.markChanged();
}
