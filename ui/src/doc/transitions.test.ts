import { describe, expect, it, vi } from "vitest";
import { TransitionQueue } from "./transitions";

function deferred<T = void>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const queue = () => {
  const hooks = { freeze: vi.fn(), unfreeze: vi.fn() };
  return { q: new TransitionQueue(hooks), hooks };
};

describe("transition queue", () => {
  it("runs tasks one after another and freezes once for the whole run", async () => {
    const { q, hooks } = queue();
    const order: string[] = [];
    const gate = deferred();
    const first = q.run(async () => { order.push("a"); await gate.promise; order.push("a-done"); });
    const second = q.run(async () => { order.push("b"); });
    await Promise.resolve();
    expect(order).toEqual(["a"]);
    gate.resolve();
    await Promise.all([first, second]);
    expect(order).toEqual(["a", "a-done", "b"]);
    expect(hooks.freeze).toHaveBeenCalledTimes(1);
    await q.idle();
    expect(hooks.unfreeze).toHaveBeenCalledTimes(1);
    expect(q.busy).toBe(false);
  });

  it("keeps running after a failed task", async () => {
    const { q } = queue();
    await expect(q.run(() => Promise.reject(new Error("boom")))).rejects.toThrow("boom");
    await expect(q.run(async () => 7)).resolves.toBe(7);
  });

  it("refuses document-changing commands while busy", async () => {
    const { q } = queue();
    const gate = deferred();
    const running = q.run(() => gate.promise);
    const onBusy = vi.fn();
    expect(q.guard(async () => 1, onBusy)).toBeNull();
    expect(onBusy).toHaveBeenCalledOnce();
    gate.resolve();
    await running;
    await q.idle();
    await expect(q.guard(async () => 2, onBusy)).resolves.toBe(2);
  });

  it("drains mutations, including ones started while draining", async () => {
    const { q } = queue();
    const a = deferred();
    const b = deferred();
    q.track(a.promise);
    const drained = vi.fn();
    void q.drain().then(drained);
    q.track(b.promise);
    a.resolve();
    await Promise.resolve();
    expect(drained).not.toHaveBeenCalled();
    b.resolve();
    await vi.waitFor(() => expect(drained).toHaveBeenCalled());
    expect(q.mutationsInFlight).toBe(false);
  });

  it("stays busy once sealed, until unsealed", async () => {
    const { q, hooks } = queue();
    q.seal();
    expect(q.busy).toBe(true);
    const idle = vi.fn();
    void q.idle().then(idle);
    await Promise.resolve();
    expect(idle).not.toHaveBeenCalled();
    q.unseal();
    await Promise.resolve();
    expect(idle).toHaveBeenCalled();
    expect(hooks.unfreeze).toHaveBeenCalledOnce();
  });
});
