import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type AlertKind, APPLY_SETTLED_AFTER_MS, createAlertWatch, LINK_LOST_AFTER_MS } from "./alerts";
import { sessionResponse } from "./testing";

// One step of what the page sees: a poll's answer, the answer to its own event, a failure, or
// time passing; `asks` is what the native side is asked for at that step.
type Step =
  | { poll: Host; asks?: AlertKind[] }
  | { own: Host; asks?: AlertKind[] }
  | { failed: true; asks?: AlertKind[] }
  | { wait: number; asks?: AlertKind[] };
interface Host {
  running?: boolean;
  applied?: string;
  error?: string | null;
}

function run(steps: Step[]): void {
  const asked: AlertKind[] = [];
  const watch = createAlertWatch({
    ask: (kind) => asked.push(kind),
    now: () => Date.now(),
    setTimeout: (run, ms) => setTimeout(run, ms),
  });
  const respond = (host: Host) =>
    sessionResponse({}, { running: host.running ?? true, applied_revision: host.applied ?? "a1" }, host.error ?? null);
  steps.forEach((step, index) => {
    asked.length = 0;
    if ("poll" in step) watch.applied(respond(step.poll), false);
    else if ("own" in step) watch.applied(respond(step.own), true);
    else if ("failed" in step) watch.failed();
    else vi.advanceTimersByTime(step.wait);
    expect(asked, `step ${index}: ${JSON.stringify(step)}`).toEqual(step.asks ?? []);
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_700_000_000_000);
});
afterEach(() => {
  vi.useRealTimers();
});

describe("the game server", () => {
  it("stops and starts as the host reports it, from the second answer on", () => {
    run([
      { poll: { running: false } },
      { poll: { running: false } },
      { poll: { running: true }, asks: ["server_started"] },
      { poll: { running: true } },
      { own: { running: false }, asks: ["server_stopped"] },
      { failed: true },
      { poll: { running: true }, asks: ["server_started"] },
    ]);
  });
});

describe("settings applied elsewhere", () => {
  it("tells of another console's Apply, not of this page's own", () => {
    run([
      { poll: { applied: "a1" } },
      { poll: { applied: "a2" }, asks: ["settings_applied"] },
      { own: { applied: "a3" } },
      { poll: { applied: "a3" } },
      { poll: { applied: "a4", error: null }, asks: ["settings_applied"] },
    ]);
  });

  it("tells of a failed Apply once its outcome replaces the text shown while it was under way", () => {
    run([
      { poll: {} },
      { poll: { error: "Applying…" } },
      { poll: { error: "Applying…" } },
      { poll: { error: "Apply hook failed: disk full" }, asks: ["apply_failed"] },
      { poll: { error: "Apply hook failed: disk full" } },
      { wait: APPLY_SETTLED_AFTER_MS },
      { poll: { error: "Apply hook failed: disk full" } },
      // A change of the draft clears it; the next Apply succeeds.
      { poll: { error: null } },
      { poll: { error: "Applying…" } },
      { poll: { applied: "a2" }, asks: ["settings_applied"] },
    ]);
  });

  it("takes a new text that stays longer than an Apply can run as a quick Apply's failure", () => {
    run([
      { poll: {} },
      { poll: { error: "Apply hook failed: quick" } },
      { wait: APPLY_SETTLED_AFTER_MS - 1 },
      { poll: { error: "Apply hook failed: quick" } },
      { wait: 1 },
      { poll: { error: "Apply hook failed: quick" }, asks: ["apply_failed"] },
      { wait: APPLY_SETTLED_AFTER_MS },
      { poll: { error: "Apply hook failed: quick" } },
    ]);
  });

  it("tells of this page's own failed Apply once, and not again when the polls show it", () => {
    run([
      { poll: {} },
      { own: { error: "Apply hook failed: exit 3" }, asks: ["apply_failed"] },
      { poll: { error: "Apply hook failed: exit 3" } },
      { wait: APPLY_SETTLED_AFTER_MS },
      { poll: { error: "Apply hook failed: exit 3" } },
    ]);
  });

  it("does not take its own refused Apply, answered while another runs, for the other's outcome", () => {
    run([
      { poll: {} },
      { poll: { error: "Applying…" } },
      { own: { error: "Another console's Apply is under way" }, asks: ["apply_failed"] },
      { poll: { error: "Applying…" } },
      { poll: { applied: "a2" }, asks: ["settings_applied"] },
    ]);
  });

  it("says nothing of a text that was there when the page started", () => {
    run([
      { poll: { error: "Apply hook failed: old" } },
      { wait: APPLY_SETTLED_AFTER_MS },
      { poll: { error: "Apply hook failed: old" } },
    ]);
  });
});

describe("the link", () => {
  it("is lost once no answer has come for 10 s, and back with the next answer", () => {
    run([
      { poll: {} },
      { wait: 3_000 },
      { failed: true },
      { wait: 2_000, asks: [] },
      { failed: true },
      { wait: LINK_LOST_AFTER_MS - 5_001 },
      { wait: 1, asks: ["link_lost"] },
      { failed: true },
      { wait: 60_000 },
      { poll: {}, asks: ["link_back"] },
      { poll: {} },
    ]);
  });

  it("is not lost when an answer comes within the 10 s", () => {
    run([{ poll: {} }, { failed: true }, { wait: 9_000 }, { poll: {} }, { wait: 30_000 }, { poll: {} }]);
  });

  it("counts a page that never reached the host from its start", () => {
    run([{ failed: true }, { wait: LINK_LOST_AFTER_MS, asks: ["link_lost"] }, { poll: {}, asks: ["link_back"] }]);
  });
});
