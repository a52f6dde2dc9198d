import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Events } from "../bridge/commands";
import { t } from "../i18n/active";
import type { ChooserOverlay, OverlayBody } from "../frame/view";
import { CARD_DELAY_MS, followExport, type ProgressHost } from "./exportProgress";

type Step = Events["export-progress"];

function host(open: OverlayBody | null = null) {
  const h = {
    overlayNow: open,
    notices: [] as string[],
    invoked: [] as string[],
    handler: null as ((p: Step) => void) | null,
    invoke: (async (command: string) => {
      h.invoked.push(command);
      return true;
    }) as unknown as ProgressHost["invoke"],
    listen: ((_: string, handler: (p: Step) => void) => {
      h.handler = handler;
      return () => (h.handler = null);
    }) as unknown as ProgressHost["listen"],
    notice: (text: string) => h.notices.push(text),
    openOverlay: (o: OverlayBody) => (h.overlayNow = o),
    closeOverlay: () => (h.overlayNow = null),
    overlay: () => h.overlayNow,
  };
  return h;
}
const card = (h: ReturnType<typeof host>) => h.overlayNow as ChooserOverlay;
const step = (stage: string, done = 0, total = 1): Step => ({ path: "/w/book.pdf", stage, done, total });

describe("followExport", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("never opens a card for an export that ends at once", () => {
    const h = host();
    const end = followExport(h, "/w/book.pdf");
    end();
    vi.advanceTimersByTime(CARD_DELAY_MS * 2);
    expect(h.overlayNow).toBeNull();
    expect(h.handler).toBeNull();
  });

  it("shows each step of its own export, cancels on Esc, and closes only itself", () => {
    const h = host();
    const end = followExport(h, "/w/book.pdf");
    vi.advanceTimersByTime(CARD_DELAY_MS);
    expect(card(h).title).toBe(t("export.progressTitle", { file: "book.pdf" }));
    h.handler?.(step("draw", 2, 6));
    h.handler?.({ ...step("join"), path: "/w/other.pdf" });
    expect(card(h).detail).toBe(t("export.stage.draw", { done: 2, total: 6 }));
    card(h).onCancel?.();
    expect(h.invoked).toEqual(["doc_export_cancel"]);
    expect(card(h).detail).toBe(t("export.cancelling"));
    const other: OverlayBody = { kind: "help" };
    h.overlayNow = other;
    end();
    expect(h.overlayNow).toBe(other);
  });

  it("goes on in the background as notices, and opens no card over another overlay", () => {
    for (const sentBack of [true, false]) {
      const h = host(sentBack ? null : { kind: "help" });
      const end = followExport(h, "/w/book.pdf");
      vi.advanceTimersByTime(CARD_DELAY_MS);
      if (sentBack) card(h).onPick("background");
      expect(h.overlayNow?.kind).toBe(sentBack ? undefined : "help");
      h.handler?.(step("write"));
      expect(h.notices.at(-1)).toContain(t("export.stage.write"));
      end();
      expect(h.overlayNow?.kind).toBe(sentBack ? undefined : "help");
    }
  });
});
