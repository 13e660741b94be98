import { describe, expect, it } from "vitest";
import type { Bridge, EventHandler } from "./bridge";
import { CPU_SHARE_EVENT, listenCpuShare } from "./cpu-share";

describe("the console's CPU share", () => {
  it("passes on the shares the native side reports and ignores malformed payloads", () => {
    const handlers = new Map<string, EventHandler>();
    const bridge: Bridge = {
      present: () => true,
      invoke: () => Promise.reject("unused"),
      listen: (event, handler) => {
        handlers.set(event, handler);
        return () => handlers.delete(event);
      },
    };
    const shares: number[] = [];
    const stop = listenCpuShare(bridge, (share) => shares.push(share));
    const dispatch = handlers.get(CPU_SHARE_EVENT)!;
    for (const payload of [
      { share: 0.42 },
      { share: 1.9 },
      { share: 0 },
      null,
      {},
      { share: "0.4" },
      { share: -1 },
      { share: Number.NaN },
    ]) {
      dispatch(payload);
    }
    expect(shares).toEqual([0.42, 1.9, 0]);
    stop();
    expect(handlers.has(CPU_SHARE_EVENT)).toBe(false);
  });
});
