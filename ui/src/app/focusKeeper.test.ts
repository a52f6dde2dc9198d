// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { keepFocus } from "./focusKeeper";

// happy-dom lays nothing out: every connected element counts as drawn here.
const drawn = vi.spyOn(HTMLElement.prototype, "getClientRects").mockImplementation(function (this: HTMLElement) {
  return (this.isConnected ? [{}] : []) as unknown as DOMRectList;
});

function page() {
  document.body.innerHTML = `<input class="title"><div class="editor" tabindex="-1"></div><section class="panel" tabindex="-1"></section>`;
  const el = (sel: string) => document.querySelector<HTMLElement>(sel)!;
  const listeners = new Set<() => void>();
  const state = { paused: false };
  const fallback = vi.fn(() => el(".editor").focus());
  const stop = keepFocus({
    subscribe: (l) => (listeners.add(l), () => listeners.delete(l)),
    paused: () => state.paused,
    fallback,
  });
  const change = () => listeners.forEach((l) => l());
  return { el, state, fallback, change, stop };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe("the focus keeper", () => {
  let p: ReturnType<typeof page>;
  beforeEach(() => void (p = page()));
  afterEach(() => p.stop());

  it("gives the keyboard back when the element holding it goes away", async () => {
    p.el(".panel").focus();
    p.el(".panel").remove();
    p.change();
    await tick();
    expect(p.fallback).toHaveBeenCalledOnce();
    expect(document.activeElement).toBe(p.el(".editor"));
  });

  it("returns a blurred field its keyboard, but leaves a click's move alone", async () => {
    p.el(".title").focus();
    p.el(".title").blur();
    await tick();
    expect(document.activeElement).toBe(p.el(".title"));

    p.el(".title").dispatchEvent(new Event("pointerdown", { bubbles: true }));
    p.el(".title").blur();
    p.change();
    await tick();
    expect(document.activeElement).toBe(document.body);
    expect(p.fallback).not.toHaveBeenCalled();
  });

  it("waits while paused, then goes back to the field typed in before the overlay", async () => {
    p.el(".title").focus();
    p.state.paused = true;
    p.change();
    const overlayInput = document.createElement("input");
    document.body.append(overlayInput);
    overlayInput.focus();
    overlayInput.remove();
    await tick();
    expect(document.activeElement).toBe(document.body);
    p.state.paused = false;
    p.change();
    expect(document.activeElement).toBe(p.el(".title"));
  });
});

afterEach(() => drawn.mockClear());
