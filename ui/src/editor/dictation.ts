// Text dictated by the companion application ("vokko-inject"): placed at the
// writer's cursor when a node is open, else captured into the inbox, and never
// dropped silently — what cannot be placed is shown to the writer to keep.
import type { Events } from "../bridge/commands";
import type { DocSession } from "../doc/session";
import { t } from "../i18n/active";
import { isConflictSignal } from "../i18n/errors";
import { insertText } from "./ledger";
import { dictationSource } from "./text/paste";
import type { WritingEditor } from "./WritingEditor";

export const PLACE_WAIT_MS = 4000;
export const CAPTURE_WAIT_MS = 10000;
export const STRANDED_MS = 20000;

export type Injection = Events["vokko-inject"];

export interface DictationHost {
  readonly session: DocSession;
  readonly editor: WritingEditor;
  /** A node is open in write mode. */
  writing(): boolean;
  notice(text: string, ms: number, holdsText: boolean): void;
}

/** Waits for the running transition to end; false when it does not within `ms`. */
async function settled(s: DocSession, ms: number): Promise<boolean> {
  if (!s.queue.busy) return true;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<false>((resolve) => (timer = setTimeout(() => resolve(false), ms)));
  const ok = await Promise.race([s.queue.idle().then(() => true), timeout]);
  clearTimeout(timer);
  return ok && !s.queue.busy;
}

export async function onInject(h: DictationHost, ev: Injection): Promise<void> {
  const s = h.session;
  const ticket = ev.ticket ? ev.ticket : null;
  const stranded = () => h.notice(t("notice.injectStranded", { text: ev.text }), STRANDED_MS, true);
  const ack = async (ok: boolean): Promise<boolean> => {
    if (ticket === null) return ok;
    try {
      return (await s.invoke("inject_ack", { ticket, ok })) !== false && ok;
    } catch {
      return false;
    }
  };
  if (ev.text === "") return void (await ack(false));
  if (!(await settled(s, PLACE_WAIT_MS)) || s.index === null) {
    await ack(false);
    if (ticket === null) stranded();
    return;
  }
  if (!(await ack(true))) return;
  const gen = s.docGen;
  if (h.writing() && h.editor.nodeId() !== null && !s.queue.busy) {
    if (place(h, ev) && ticket !== null) await saveAndReport(s, gen, ticket);
    return;
  }
  await capture(h, ev, ticket, gen, stranded);
}

/** Inserts at the cursor as a paste from the dictation source; answers whether the text grew. */
function place(h: DictationHost, ev: Injection): boolean {
  const view = h.editor.view;
  const before = view.state.doc.length;
  const { from, to } = view.state.selection.main;
  insertText(view, from, to, ev.text, dictationSource(ev.source));
  return view.state.doc.length > before;
}

async function saveAndReport(s: DocSession, gen: number, ticket: string): Promise<void> {
  const epoch = s.epoch;
  if (!(await s.verbGate())) return;
  if (s.docGen !== gen || s.epoch !== epoch || s.hold.held || epoch === null) return;
  try {
    await s.invoke("doc_save", { epoch });
    await s.invoke("inject_done", { ticket });
  } catch (err) {
    if (isConflictSignal(err)) s.conflictSignalled();
  }
}

async function capture(h: DictationHost, ev: Injection, ticket: string | null, gen: number, stranded: () => void): Promise<void> {
  const s = h.session;
  if (!(await settled(s, CAPTURE_WAIT_MS)) || s.docGen !== gen || s.index === null) return stranded();
  try {
    const kind = ev.kind === "question" ? "question" : "idea";
    const result = await s.invoke("doc_capture", { text: ev.text, kind, epoch: s.epoch });
    s.install(result.snapshot);
    s.markChanged();
  } catch (err) {
    if (isConflictSignal(err)) s.conflictSignalled();
    return stranded();
  }
  if (ticket !== null) await s.invoke("inject_done", { ticket }).catch(() => null);
}
