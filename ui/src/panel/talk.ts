// Discussions in the side panel: starting one, sending, distilling the
// writer's own words into the anchor's body, and the process's events.
// Sends and distills of one discussion run one at a time.
import type { DiscussionEvent, DiscussionMode, MaterialMeta, SourceRef } from "../bridge/types";
import { t } from "../i18n/active";
import { treeOf } from "../outline/tree";
import { bodyWithDistilled, editorAppend } from "./distill";
import { afterSent, type Draft, type Intent } from "./drafts";
import type { SidePanel } from "./panel";
import { exitReason, nowIso } from "./transcript";

const FAIL_MS = 8000;

function openTalk(panel: SidePanel) {
  const open = panel.state.get().open;
  return open?.kind === "discussion" ? open : null;
}

// ── Starting ──────────────────────────────────────────────────

/** `discuss`: the list when the node already has discussions, else a new chat. */
export function discuss(panel: SidePanel): Promise<void> {
  const focus = panel.session.focus;
  const has = panel.state.get().all.some((m) => m.kind === "discussion" && m.anchor === focus);
  return has ? panel.showList() : spawn(panel, "chat");
}

export async function spawn(panel: SidePanel, mode: DiscussionMode, anchor = panel.session.focus): Promise<void> {
  if (panel.refusedBusy()) return;
  const seq = panel.nextSeq();
  const selection = writerSelection(panel);
  if (!(await panel.session.verbGate()) || !panel.isCurrent(seq)) return;
  try {
    const meta = await panel.shell.invoke("discussion_spawn", { anchor, mode, ...(selection ? { selection } : {}) });
    if (!panel.isCurrent(seq)) return;
    const file = await panel.shell.invoke("discussion_get", { id: meta.id });
    if (!panel.isCurrent(seq)) return;
    const row: MaterialMeta = {
      id: meta.id, kind: "discussion", anchor: meta.anchor, anchorTitle: meta.anchorTitle, updatedAt: meta.updatedAt,
      note: null, title: meta.anchorTitle, detail: meta.summary, url: null, mode: meta.mode, live: true, turns: meta.turns,
      mime: null, bytes: null, blobPath: null,
    };
    panel.showDiscussion(row, file);
    await panel.refresh();
    panel.focusInput();
  } catch (err) {
    if (panel.isCurrent(seq)) panel.failed(err);
  }
}

/** The text selected in the open node, when writing. */
function writerSelection(panel: SidePanel): string {
  const writer = panel.writer;
  if (!writer || !panel.shell.view.get().writing || writer.editor.nodeId() === null) return "";
  const state = writer.editor.view.state;
  const sel = state.selection.main;
  return state.sliceDoc(sel.from, sel.to);
}

// ── Input ─────────────────────────────────────────────────────

export function setDraft(panel: SidePanel, draft: Draft): void {
  const open = openTalk(panel);
  if (!open) return;
  panel.drafts.set(open.meta.id, draft);
  panel.patchTalk(open.meta.id, { draft, armed: draft.intent === "distill" });
}

export function toggleIntent(panel: SidePanel): void {
  const open = openTalk(panel);
  if (!open) return;
  const intent = open.talk.draft.intent === "distill" ? "send" : "distill";
  setDraft(panel, { ...open.talk.draft, intent });
}

/** The `distill` command: arm distilling and take the keyboard to the input. */
export function armDistill(panel: SidePanel): void {
  const open = openTalk(panel);
  if (!open) return;
  setDraft(panel, { ...open.talk.draft, intent: "distill" });
  panel.focusInput();
}

/** Enter in the input: send or distill the draft, by its intent. */
export function submit(panel: SidePanel): Promise<void> {
  const open = openTalk(panel);
  if (!open) return Promise.resolve();
  return open.talk.draft.intent === "distill" ? distill(panel, open.talk.draft.text) : send(panel, open.talk.draft.text);
}

// ── Sending ───────────────────────────────────────────────────

export async function send(panel: SidePanel, typed: string): Promise<void> {
  const open = openTalk(panel);
  const text = typed.trim();
  if (!open || open.talk.sending || text === "" || panel.refusedBusy()) return;
  const id = open.meta.id;
  const turns = open.file?.turns.length ?? 0;
  panel.patchTalk(id, { sending: true, busy: true, followRev: open.talk.followRev + 1, problem: null });
  panel.addTurn(id, { role: "user", text, ts: nowIso() });
  try {
    if (!openTalk(panel)?.talk.live) {
      await panel.shell.invoke("discussion_resume", { id });
      panel.patchTalk(id, { live: true });
    }
    const unrecorded = await panel.shell.invoke("discussion_send", { id, text });
    // It reached the engine: sending it again would ask twice.
    if (unrecorded !== null) panel.shell.notice(t("notice.discussUnrecorded", { err: unrecorded }), FAIL_MS);
    clearDraft(panel, id, typed);
  } catch (err) {
    panel.patchDiscussion(id, (o) => (o.file ? { ...o, file: { ...o.file, turns: o.file.turns.slice(0, turns) } } : o));
    panel.patchTalk(id, { busy: false });
    panel.failed(err);
  } finally {
    panel.patchTalk(id, { sending: false });
  }
}

function clearDraft(panel: SidePanel, id: string, sent: string, intent?: Intent): void {
  panel.drafts.clearIf(id, sent, intent);
  const open = openTalk(panel);
  if (open?.meta.id !== id) return;
  const draft = afterSent(open.talk.draft, sent, intent);
  panel.patchTalk(id, { draft, armed: draft.intent === "distill" });
}

// ── Distilling ────────────────────────────────────────────────

export async function distill(panel: SidePanel, typed: string): Promise<void> {
  const open = openTalk(panel);
  const text = typed.trim();
  if (!open || open.talk.sending || text === "" || panel.refusedBusy()) return;
  const id = open.meta.id;
  const anchor = open.meta.anchor;
  panel.patchTalk(id, { sending: true });
  try {
    const ok = panel.writer?.editor.nodeId() === anchor ? await intoEditor(panel, id, anchor, text) : await intoBody(panel, id, anchor, text);
    showEnd(panel, anchor);
    if (!ok) return;
    const node = panel.session.index?.byId.get(anchor);
    panel.shell.notice(t("discuss.distilledInto", { title: panel.listTree().titleOf(anchor) ?? node?.title ?? "" }));
    // The switch is for one line: the next one the writer types is meant for the assistant again.
    clearDraft(panel, id, typed, "send");
  } finally {
    panel.patchTalk(id, { sending: false });
  }
}

async function intoEditor(panel: SidePanel, id: string, anchor: string, text: string): Promise<boolean> {
  const editor = panel.writer!.editor;
  const before = editor.text();
  const insert = editorAppend(before, text);
  editor.applyOwed(before.length, before.length, insert);
  panel.session.record({
    ev: "distill", ts: Date.now(), node: anchor, src: "typed-self", discussionId: id,
    changes: [{ from: before.length, to: before.length, insert }],
  });
  if (await panel.session.verbGate()) return true;
  // The text could not reach the back end: take it out again if it is still as put.
  if (editor.nodeId() === anchor && editor.text() === before + insert) {
    editor.applyOwed(before.length, before.length + insert.length, "");
    void panel.session.sendBody();
  }
  return false;
}

async function intoBody(panel: SidePanel, id: string, anchor: string, text: string): Promise<boolean> {
  const s = panel.session;
  if (!(await s.verbGate())) return false;
  const node = s.index?.byId.get(anchor);
  if (!node) {
    panel.shell.notice(t("discuss.anchorGone"), FAIL_MS);
    return false;
  }
  const body = bodyWithDistilled(node.body, text);
  const from = node.body.trim() === "" ? node.body.length : node.body.replace(/\n+$/, "").length;
  s.record({ ev: "distill", ts: Date.now(), node: anchor, src: "typed-self", discussionId: id, changes: [{ from, to: node.body.length, insert: body.slice(from) }] });
  try {
    const answer = await s.queue.track(s.invoke("node_set_body", { id: anchor, body, epoch: s.epoch }));
    if (answer.structureChanged && answer.snapshot) s.install(answer.snapshot);
    else s.install(await s.invoke("doc_snapshot", {}));
    s.markChanged();
    return true;
  } catch (err) {
    panel.failed(err);
    return false;
  }
}

/** The anchor's end in the editor, opening the node there when it is not open. */
function showEnd(panel: SidePanel, anchor: string): void {
  const writer = panel.writer;
  if (!writer || !panel.session.index?.byId.has(anchor)) return;
  const tree = treeOf(panel.session.index);
  if (tree.grave !== undefined && tree.within(anchor, tree.grave)) return;
  if (writer.editor.nodeId() === anchor) {
    const view = writer.editor.view;
    view.dispatch({ selection: { anchor: view.state.doc.length }, scrollIntoView: true });
    return;
  }
  panel.outline.enterWrite(anchor, Number.MAX_SAFE_INTEGER);
  // Writing takes the keyboard; the panel keeps it for the next line.
  panel.shell.view.update({ panelFocus: true });
}

// ── Sources ───────────────────────────────────────────────────

/** Keeps a cited source as a link material of the discussion's node. */
export async function keepSource(panel: SidePanel, source: SourceRef): Promise<void> {
  const open = openTalk(panel);
  if (!open || panel.refusedBusy()) return;
  const anchor = open.meta.anchor;
  if (panel.state.get().all.some((m) => m.kind === "link" && m.anchor === anchor && m.url === source.url)) {
    panel.shell.notice(t("mat.sourceKept"));
    return;
  }
  try {
    const input = { kind: "link", anchor, url: source.url, ...(source.title ? { title: source.title } : {}) } as const;
    const made = await panel.shell.invoke("material_collect", { input });
    await panel.refresh();
    panel.shell.notice(t("notice.collected", { kind: t("mat.kind.link"), title: made.title }));
  } catch (err) {
    panel.failed(err);
  }
}

// ── Events ────────────────────────────────────────────────────

export function onDiscussionEvent(panel: SidePanel, ev: DiscussionEvent): void {
  if (ev.kind === "closed") {
    void closed(panel, ev.id, ev.state, ev.unrecorded);
    return;
  }
  // A process starting or ending changes the live mark on the outline's badge.
  if (ev.kind === "init" || ev.kind === "exit") void panel.refresh();
  const open = openTalk(panel);
  if (!open || open.meta.id !== ev.id) return;
  const id = ev.id;
  switch (ev.kind) {
    case "init":
      return panel.patchTalk(id, { live: true });
    case "thinking":
      return panel.patchTalk(id, { busy: true });
    case "delta":
      return panel.patchTalk(id, { streaming: (open.talk.streaming ?? "") + ev.text });
    case "tool":
      panel.patchTalk(id, { tool: ev.hint || ev.name || "" });
      if (ev.name === "WebFetch") void showSources(panel, id);
      return;
    case "turn":
      panel.patchTalk(id, { streaming: null, busy: false, tool: null });
      // The program's own failures are not the assistant's words: said in the discussion, never kept as a turn.
      if (ev.isError) return panel.patchTalk(id, { problem: { reason: ev.reason, said: ev.text, closing: ev.closing ?? false } });
      panel.addTurn(id, { role: "assistant", text: ev.text, ts: nowIso() });
      void showSources(panel, id);
      return;
    case "exit":
      panel.patchTalk(id, { live: false, busy: false, streaming: null, tool: null });
      if (ev.code !== 0 && ev.code !== null) panel.shell.notice(t("discuss.exited", { err: exitReason(ev.code, ev.stderr) }), FAIL_MS);
      return;
  }
}

/** The sources the back end has gathered so far, into the open reader as they arrive. */
async function showSources(panel: SidePanel, id: string): Promise<void> {
  try {
    const { sources } = await panel.shell.invoke("discussion_get", { id });
    panel.patchDiscussion(id, (o) => (o.file ? { ...o, file: { ...o.file, sources } } : o));
  } catch {
    // Shown again when the discussion is next opened.
  }
}

async function closed(panel: SidePanel, id: string, state: string, unrecorded: string | null): Promise<void> {
  await panel.shell.invoke("discussion_close", { id }).catch(() => {});
  if (openTalk(panel)?.meta.id === id) panel.back();
  await panel.refresh();
  if (unrecorded) panel.shell.notice(t("notice.discussCloseUnrecorded", { err: unrecorded }), FAIL_MS);
  else panel.shell.notice(t(state === "discarded" ? "discuss.closedDiscarded" : "discuss.closedDistilled"));
}
