// One check of one text: its segments with the document's ignore list.
// A failure answers null ("no result"), never an empty list, so nothing
// unchecked is ever shown as clean; it is reported once per document.
import { isTransportError } from "../bridge/link";
import type { Invoke } from "../doc/ports";
import { t, tError } from "../i18n/active";
import { readFlags, type Flag } from "./flags";
import { segmentText } from "./segments";

export interface CheckHost {
  readonly invoke: Invoke;
  ignore(): readonly string[];
  /** Bumped by every document change, so the failure report is once per document. */
  docGen(): number;
  notice(text: string, ms?: number): void;
}

export class Checker {
  private reportedFor = -1;

  constructor(private readonly host: CheckHost) {}

  async check(text: string): Promise<Flag[] | null> {
    const segments = segmentText(text);
    if (segments.length === 0) return [];
    try {
      return readFlags(await this.host.invoke("proof_check", { segments, ignore: this.host.ignore() }));
    } catch (err) {
      const gen = this.host.docGen();
      // A back end that is gone has its own notice, and the next check runs once it is back.
      if (gen !== this.reportedFor && !isTransportError(err)) {
        this.reportedFor = gen;
        console.warn("proof_check failed", err);
        this.host.notice(t("proof.failed", { err: tError(err) }), 8000);
      }
      return null;
    }
  }
}
