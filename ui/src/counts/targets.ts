// Targets and today's progress: the answer of `doc_targets` for the open
// document, loaded when a document is installed and again when the day
// changes; the "set target" prompt; and the arithmetic the bars draw.
import type { TargetsAnswer } from "../bridge/types";
import { ROOT_ID } from "../doc/snapshot";
import { t, tError } from "../i18n/active";
import { displayTitle } from "../doc/titles";
import type { Shell } from "../frame/controller";
import { Store } from "../state/store";

export interface TargetsState {
  /** The document the answer belongs to, by epoch. */
  readonly epoch: number | null;
  readonly answer: TargetsAnswer | null;
}

/** A whole number, digits grouped or not ("3000", "3,000", "3 000"); null for anything else. */
export function parseTarget(text: string): number | null {
  const digits = text.trim().replace(/[,，\s_]/g, "");
  if (!/^\d{1,9}$/.test(digits)) return null;
  return Number(digits);
}

/** How far along: a fraction clamped to 0..1, and the whole percent shown. */
export function progressOf(done: number, target: number): { fraction: number; pct: number } {
  if (target <= 0) return { fraction: 0, pct: 0 };
  const fraction = Math.min(1, Math.max(0, done / target));
  return { fraction, pct: Math.floor((100 * Math.max(0, done)) / target) };
}

/** Count added today: the main line now less its count at the day's first open (never below 0). */
export function addedToday(mainLine: number, answer: TargetsAnswer, today: string): number {
  return answer.today.date === today ? Math.max(0, mainLine - answer.today.start) : 0;
}

export function localDate(now = new Date()): string {
  const p = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${p(now.getMonth() + 1)}-${p(now.getDate())}`;
}

/** The targets of the open document, kept current as documents come and go. */
export class Targets {
  readonly state = new Store<TargetsState>({ epoch: null, answer: null });

  constructor(private readonly shell: Shell) {
    const follow = () => {
      const epoch = shell.session.epoch;
      if (epoch === this.state.get().epoch) return;
      this.state.set({ epoch, answer: null });
      if (epoch !== null) this.load(epoch);
    };
    shell.session.subscribe(follow);
    follow();
  }

  private load(epoch: number): void {
    this.shell.invoke("doc_targets", {})
      .then((answer) => {
        if (this.shell.session.epoch === epoch) this.state.set({ epoch, answer });
      })
      .catch(() => {
        // Targets are an aid: without them the bars stay hidden.
      });
  }

  /** A new day while the document stays open: its start is taken again. */
  refreshIfNewDay(): void {
    const { epoch, answer } = this.state.get();
    if (epoch !== null && answer && answer.today.date !== localDate()) {
      this.state.set({ epoch, answer: { ...answer, today: { date: localDate(), start: answer.today.start } } });
      this.load(epoch);
    }
  }

  /** "set target": the document's at the root, else the focused section's. */
  ask(): void {
    const shell = this.shell;
    const s = this.state;
    const id = shell.session.focus;
    const node = shell.session.index?.byId.get(id);
    if (!node) return;
    const current = id === ROOT_ID ? s.get().answer?.document : s.get().answer?.sections[id];
    shell.openOverlay({
      kind: "prompt",
      title: id === ROOT_ID ? t("target.promptDoc") : t("target.promptSection", { title: displayTitle(node) }),
      value: current ? String(current) : "",
      allowEmpty: false,
      busy: false,
      onConfirm: async (text) => {
        const target = parseTarget(text);
        if (target === null) {
          shell.notice(t("target.invalid"));
          return false;
        }
        try {
          const answer = await shell.invoke("doc_target_set", { node: id, target });
          s.set({ epoch: shell.session.epoch, answer });
          shell.notice(target > 0 ? t("target.set", { n: target }) : t("target.cleared"));
          return true;
        } catch (err) {
          shell.notice(tError(err));
          return false;
        }
      },
    });
  }
}
