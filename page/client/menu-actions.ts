// What key and pad actions mean beyond their tables: which ones repeat while held, and the one
// action whose meaning depends on the page.
import type { SessionState } from "./types";

const DIRECTIONS: ReadonlySet<string> = new Set(["up", "down", "left", "right"]);

// Only the four directions repeat while held; every other action acts once per press.
export function isDirection(action: string): boolean {
  return DIRECTIONS.has(action);
}

// On the room of a host that offers a history, R1 (E on the keyboard) opens it: the host's own
// action, which an older host ignores like any other it does not know.
export function menuAction(action: string, state: SessionState | null): string {
  const offered = state?.page === "room" && typeof state.history_page === "string" && state.history_page !== "";
  return action === "next-tab" && offered ? "history" : action;
}
