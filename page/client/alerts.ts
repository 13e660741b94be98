// What the operator should hear about while nobody looks at the window: the page sees the
// session, so it tells the native side which of a fixed set of things happened, by name only
// (`notify`). The native side owns the texts and the host's name, decides whether the window's
// focus and the rate allow an alert, and raises the UI release alerts itself.
import type { JsonScalar, SessionResponse } from "./types";

export type AlertKind =
  "server_stopped" | "server_started" | "settings_applied" | "apply_failed" | "link_lost" | "link_back";

// The link counts as lost once no exchange has succeeded for this long.
export const LINK_LOST_AFTER_MS = 10_000;
// An Apply under way shows a text of the host's in `error` until its outcome replaces it, which
// is at most the host's hook time (10 s) later: a new text that stays this long is an outcome.
export const APPLY_SETTLED_AFTER_MS = 15_000;

export interface SessionAlerts {
  // A session response the page has applied; `own` when it answered one of this page's events.
  applied(response: SessionResponse, own: boolean): void;
  // A failure of the session loop (it reconnects).
  failed(): void;
}

export interface AlertWatchDeps {
  // Asks the native side for the alert; an answer or a refusal is not the page's concern.
  ask(kind: AlertKind): void;
  // Local wall clock, milliseconds.
  now(): number;
  setTimeout(run: () => void, delayMs: number): unknown;
}

export function createAlertWatch(deps: AlertWatchDeps): SessionAlerts {
  let first = true;
  let running = false;
  let applied: JsonScalar = null;
  // The error as the polls showed it last, and as this page's own last answer showed it.
  let pollError: string | null = null;
  let ownError: string | null = null;
  // A new error text seen in a poll that may still be an Apply under way, and since when.
  let pendingSince: number | null = null;
  let connected = true;
  let lastOkAt = deps.now();
  let lost = false;
  let lostCheck = false;

  function errorOf(response: SessionResponse): string | null {
    return typeof response.error === "string" && response.error !== "" ? response.error : null;
  }

  // Another console's or an operator's Apply, seen in the answers to polls.
  function watchPolledError(error: string | null, now: number, appliedMoved: boolean): void {
    if (error === pollError) {
      if (pendingSince !== null && now - pendingSince >= APPLY_SETTLED_AFTER_MS) {
        pendingSince = null;
        deps.ask("apply_failed");
      }
      return;
    }
    const before = pollError;
    pollError = error;
    pendingSince = null;
    // Null: an Apply succeeded or the draft changed; this page's own outcome was told already.
    if (error === null || appliedMoved || error === ownError) return;
    if (before !== null) deps.ask("apply_failed");
    else pendingSince = now;
  }

  function checkLost(): void {
    lostCheck = false;
    if (connected || lost) return;
    const left = lastOkAt + LINK_LOST_AFTER_MS - deps.now();
    if (left > 0) {
      lostCheck = true;
      deps.setTimeout(checkLost, left);
      return;
    }
    lost = true;
    deps.ask("link_lost");
  }

  return {
    applied(response, own) {
      const now = deps.now();
      connected = true;
      lastOkAt = now;
      if (lost) {
        lost = false;
        deps.ask("link_back");
      }
      const nowRunning = response.host.running === true;
      const nowApplied = response.host.applied_revision ?? null;
      const error = errorOf(response);
      if (first) {
        first = false;
        running = nowRunning;
        applied = nowApplied;
        if (own) ownError = error;
        else pollError = error;
        return;
      }
      if (nowRunning !== running) deps.ask(nowRunning ? "server_started" : "server_stopped");
      running = nowRunning;
      const appliedMoved = nowApplied !== applied;
      applied = nowApplied;
      if (own) {
        // This page's own Apply ends within its own event: only a failure is worth telling.
        if (error !== null && error !== ownError && error !== pollError && !appliedMoved) {
          deps.ask("apply_failed");
        }
        ownError = error;
        return;
      }
      if (appliedMoved) deps.ask("settings_applied");
      watchPolledError(error, now, appliedMoved);
    },
    failed() {
      connected = false;
      if (!lost && !lostCheck) checkLost();
    },
  };
}
