// The proofreading pass over a node or the whole document, and the panel's
// actions: accept, pick, accept all, ignore, rescan, close. The list lives in
// pass.ts; this drives the checks, the editor and the ledger around it.
import { ChangeSet } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import type { DocNode } from "../bridge/types";
import { ROOT_ID } from "../doc/snapshot";
import { t, tError } from "../i18n/active";
import { displayTitle } from "../doc/titles";
import { inGraveyard, treeOf } from "../outline/tree";
import type { Writer } from "../editor/writer";
import type { Shell } from "../frame/controller";
import type { Outline } from "../outline/outline";
import { Store } from "../state/store";
import { Checker } from "./check";
import { planAll } from "./acceptAll";
import { askAll } from "./confirmAll";
import { applyCorrections, type Pair } from "./corrections";
import { LiveCheck } from "./live";
import * as P from "./pass";
import { flagsIn, setCurrent, setFlags } from "./underlines";

export class Proofreader {
  readonly pass = new Store<P.Pass | null>(null);
  /** Bumped when the keyboard must come back to the panel (opening a node for an item took it). */
  readonly refocus = new Store(0);
  /** False when the back end cannot check English words; null until it said. */
  readonly spell = new Store<boolean | null>(null);
  readonly checker: Checker;
  readonly live: LiveCheck;
  /** Bumped whenever a pass starts or closes: answers for an older one are dropped. */
  private passGen = 0;
  /** The node a node pass began on: its rescans look at that node, wherever the writer went since. */
  private passNode: string | null = null;

  constructor(
    private readonly shell: Shell,
    private readonly outline: Outline,
    /** The writing pane, once the page has made it; none in unit tests. */
    private readonly writer: () => Writer | null,
  ) {
    const session = shell.session;
    this.checker = new Checker({
      invoke: shell.invoke,
      ignore: () => session.proofIgnore,
      docGen: () => session.docGen,
      notice: (text, ms) => shell.notice(text, ms),
    });
    this.live = new LiveCheck(shell, writer, this.checker);
    // Whatever takes the pane from the panel (Ctrl+., the preview, another document) ends the pass.
    shell.view.subscribe(() => {
      if (this.pass.get() && shell.view.get().paneSlot !== "proof") this.finish();
    });
  }

  private get editor() {
    return this.writer()?.editor ?? null;
  }

  // ── Running a pass ────────────────────────────────────────────

  async start(scope: P.Scope, rescan = false): Promise<void> {
    const shell = this.shell;
    const session = shell.session;
    if (!session.index) return;
    if (!rescan) this.close();
    const gen = ++this.passGen;
    const docGen = session.docGen;
    if (!(await session.verbGate()) || gen !== this.passGen) return;
    const index = session.index;
    if (!index) return;
    const tree = treeOf(index);
    const focus = rescan && this.passNode !== null && index.byId.has(this.passNode) ? this.passNode : session.focus;
    this.passNode = focus;
    if (scope === "node" && (focus === tree.grave || inGraveyard(tree, focus))) {
      shell.notice(t("notice.graveyardReadonly"));
      return;
    }
    const old = this.pass.get();
    const fresh = rescan && old ? P.rescanOf(old) : P.newPass(scope, P.batchId(Date.now()));
    shell.invoke("proof_reload_table", {}).catch(() => {});
    shell.invoke("proof_status", {}).then((s) => this.spell.set(s.spell), () => this.spell.set(null));
    this.pass.set(fresh);
    shell.view.update(rescan ? { paneSlot: "proof" } : { paneSlot: "proof", panelFocus: true });

    const nodes = scope === "doc"
      ? tree.order.filter((id) => id !== tree.grave && !inGraveyard(tree, id))
      : [focus];
    const items: P.Item[] = [];
    let failed = false;
    for (const id of nodes) {
      const node = index.byId.get(id);
      if (!node) continue;
      const text = this.editor?.nodeId() === id ? this.editor.text() : node.body;
      const flags = await this.checker.check(text);
      if (gen !== this.passGen || docGen !== session.docGen) return;
      if (flags === null) {
        failed = true;
        break;
      }
      items.push(...P.itemsFor(itemNode(node), text, flags, scope));
    }
    const now = this.pass.get();
    if (!now) return;
    this.pass.set({ ...now, items, selected: 0, busy: false, failed, proposed: now.proposed + items.length });
    if (failed) shell.notice(t("proof.incomplete"), 8000);
    else if (rescan && items.length > 0) shell.notice(t("proof.more", { n: items.length }));
    if (items.length > 0) this.select(0);
  }

  rescan(): void {
    const p = this.pass.get();
    if (p && !p.busy) void this.start(p.scope, true);
  }

  /** Escape, ✕: the pane goes back to its default, which ends the pass. */
  close(): void {
    if (this.shell.view.get().paneSlot === "proof") this.shell.view.update({ paneSlot: "none", panelFocus: false });
    this.finish();
  }

  /** Records the summary of a pass that proposed something, and forgets it. */
  private finish(): void {
    const p = this.pass.get();
    if (!p) return;
    this.passGen += 1;
    const entry = P.summaryOf(p, this.shell.session.focus, Date.now());
    if (entry) this.shell.session.record(entry);
    this.pass.set(null);
    const editor = this.editor;
    if (editor && editor.nodeId() !== null) editor.view.dispatch({ effects: setCurrent.of(null) });
  }

  // ── The list ──────────────────────────────────────────────────

  /** Selects an item and shows it in the editor; the keyboard stays in the panel. */
  select(index: number, jump = true): void {
    const p = this.pass.get();
    if (!p || p.items.length === 0) return;
    const next = P.select(p, index);
    this.pass.set(next);
    const item = next.items[next.selected];
    if (item && jump) this.show(item);
  }

  private show(item: P.Item): void {
    const writer = this.writer();
    if (!writer) return;
    const flag = item.flag;
    if (writer.editor.nodeId() !== item.node.id || !this.shell.view.get().writing) {
      this.outline.enterWrite(item.node.id, flag.from);
      if (writer.editor.nodeId() !== item.node.id) return;
      this.shell.view.update({ panelFocus: true });
      this.refocus.set(this.refocus.get() + 1);
    }
    const view = writer.editor.view;
    const len = view.state.doc.length;
    if (flag.to > len) return;
    view.dispatch({
      effects: [setCurrent.of({ from: flag.from, to: flag.to }), EditorView.scrollIntoView(flag.from, { y: "center" })],
    });
  }

  /** Accepts suggestion `pick` (0-based) of item `index`. */
  accept(index: number, pick = 0): void {
    const p = this.pass.get();
    const item = p?.items[index];
    const replacement = item?.flag.suggestions[pick];
    if (!p || p.busy || !item || replacement === undefined) return;
    this.pass.set(P.select(p, index));
    if (this.editor?.nodeId() !== item.node.id) this.show(item);
    const applied = this.apply(item.node.id, [{ flag: item.flag, replacement }], (it) => it === item);
    if (applied === 0) this.shell.notice(t("proof.stale"));
  }

  /**
   * Accepts the first suggestion of every item of the open node that has one,
   * in one step, once the writer confirmed what changes (names and words kept
   * elsewhere in the document are left alone unless the writer says so).
   */
  acceptAll(): void {
    const p = this.pass.get();
    if (!p || p.busy) return;
    const sel = p.items[p.selected];
    if (sel && !p.items.some((it) => it.node.id === this.editor?.nodeId())) this.show(sel);
    const open = this.editor?.nodeId() ?? null;
    const pairs: Pair[] = [];
    for (const it of p.items) {
      const first = it.flag.suggestions[0];
      if (it.node.id === open && first !== undefined) pairs.push({ flag: it.flag, replacement: first });
    }
    if (open === null || pairs.length === 0) return;
    const gen = this.passGen;
    askAll(this.shell, planAll(pairs, this.elsewhere(open)), (chosen) => {
      if (gen !== this.passGen || this.editor?.nodeId() !== open || chosen.length === 0) return;
      const stale = chosen.length - this.apply(open, chosen, () => false);
      if (stale > 0) this.shell.notice(t("proof.staleSome", { n: stale }));
    });
  }

  /** Every text of the document but the open node's body: where a word the writer kept would show. */
  private elsewhere(open: string): string[] {
    const texts: string[] = [];
    for (const n of this.shell.session.index?.byId.values() ?? []) {
      texts.push(n.title);
      if (n.id !== open) texts.push(n.body);
    }
    return texts;
  }

  /**
   * Corrections in the open node. The applied items (and those `leaves` names)
   * leave the list, the rest of that node's items follow the changed text, and
   * an emptied list after a correction looks again. Answers how many applied.
   */
  private apply(node: string, pairs: readonly Pair[], leaves: (it: P.Item) => boolean): number {
    const editor = this.editor;
    const p = this.pass.get();
    if (!editor || !p) return 0;
    const before = editor.view.state.doc.length;
    const applied = editor.nodeId() === node ? applyCorrections(editor.view, pairs, p.batch) : [];
    const done = new Set(applied);
    let next = P.without(p, (it) => leaves(it) || done.has(it.flag));
    if (applied.length > 0) {
      const changes = ChangeSet.of(
        pairs.filter((x) => done.has(x.flag)).map((x) => ({ from: x.flag.from, to: x.flag.to, insert: x.replacement })),
        before,
      );
      next = P.mapNode(next, node, (pos, assoc) => changes.mapPos(pos, assoc));
      next = { ...next, accepted: next.accepted + applied.length, changed: true };
    }
    this.settle(next);
    return applied.length;
  }

  private settle(next: P.Pass): void {
    this.pass.set(next);
    if (P.wantsRescan(next)) {
      void this.start(next.scope, true);
      return;
    }
    const item = next.items[next.selected];
    if (item) this.show(item);
  }

  async ignore(index: number): Promise<void> {
    const p = this.pass.get();
    const item = p?.items[index];
    const path = this.shell.session.path;
    if (!p || !item || path === null) return;
    const gen = this.passGen;
    try {
      const list = await this.shell.invoke("proof_ignore_add", { doc: path, keys: [item.flag.key] });
      if (path === this.shell.session.path) this.shell.session.setProofIgnore(list);
    } catch (err) {
      this.shell.notice(t("notice.ignoreFailed", { err: tError(err) }), 6000);
      return;
    }
    this.dropUnderlines(item.flag.key);
    const now = this.pass.get();
    if (!now || gen !== this.passGen) return;
    this.settle({ ...P.removeKey(now, item.flag.key), ignored: now.ignored + 1 });
  }

  private dropUnderlines(key: string): void {
    const editor = this.editor;
    if (!editor || editor.nodeId() === null) return;
    const state = editor.view.state;
    editor.view.dispatch({ effects: setFlags.of(flagsIn(state).filter((f) => f.key !== key)) });
  }
}

function itemNode(node: DocNode): P.ItemNode {
  const title = node.id === ROOT_ID ? "" : displayTitle(node);
  return node.role ? { id: node.id, title, role: node.role } : { id: node.id, title };
}
