// What the console's whole process tree costs (its own process, WebKit's processes, the link's
// ssh child), as the native side tells the page once a second: the event "cpu-share" with
// {"share": 0.42}, the share of one core the tree used over the last second. The background
// scene paces itself by it.
import type { Bridge } from "./bridge";

export const CPU_SHARE_EVENT = "cpu-share";

// The share from an event's payload, or null for anything else.
export function cpuShareFrom(payload: unknown): number | null {
  if (typeof payload !== "object" || payload === null) return null;
  const share = (payload as { share?: unknown }).share;
  return typeof share === "number" && Number.isFinite(share) && share >= 0 ? share : null;
}

// Hands every reported share to `report`; returns the function that stops listening.
export function listenCpuShare(bridge: Bridge, report: (share: number) => void): () => void {
  return bridge.listen(CPU_SHARE_EVENT, (payload) => {
    const share = cpuShareFrom(payload);
    if (share !== null) report(share);
  });
}
