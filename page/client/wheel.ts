// The mouse wheel over the menu area: one wheel event scrolls the screen's list by one step, no
// further than its end, whatever the size of its delta; over a picker it moves the selection.
import { forms } from "../data/builtin-content";
import { pageText } from "./page-name";
import { isPicker } from "./picker";
import type { Action, ScreenLookup, SessionState } from "./types";

const COMMON_SCREEN = "catalog/common-readonly";

// The scroll limit of the state's screen for wheel steps of `step` rows.
export function scrollLimit(state: SessionState, screenForPage: ScreenLookup, step: number): number {
  const catalog = screenForPage(pageText(state.page));
  if (catalog) {
    const beyond = Math.max(0, catalog.rows.length - (catalog.visible ?? catalog.rows.length));
    return Math.ceil(beyond / step) * step;
  }
  if (state.page === "common") {
    // The common form shows the rows of the content's read-only common screen.
    const common = screenForPage(COMMON_SCREEN);
    return common ? Math.max(0, common.rows.length - common.visible) : 0;
  }
  if (state.page === "rotation") {
    const { games, visible } = forms.rotation;
    return Math.max(0, Math.min(games, state.rotation.length + 1) - visible);
  }
  if (state.page === "history") return Math.max(0, (state.history?.entries.length ?? 0) - forms.history.visible);
  if (state.page === "history-entry") {
    return Math.max(0, (state.history_entry?.lines.length ?? 0) - forms.history.lines);
  }
  return 0;
}

// The action of one wheel turn, and whether the page's own scrolling is to be cancelled.
export function wheelAction(
  state: SessionState | null,
  screenForPage: ScreenLookup,
  deltaY: number,
): { action: Action; cancel: boolean } | null {
  if (state === null || state.editor || (state.details !== undefined && state.details !== null) || deltaY === 0) {
    return null;
  }
  const layout = screenForPage(pageText(state.page))?.layout;
  const step = layout === "weapons" ? forms.weapons.columns : 1;
  const down = deltaY > 0;
  if (isPicker(layout, state.rotation_frame)) {
    return { action: { action: down ? "down" : "up" }, cancel: true };
  }
  const limit = scrollLimit(state, screenForPage, step);
  if (limit <= 0) return null;
  const index = Math.min(limit, Math.max(0, state.scroll + (down ? step : -step)));
  return { action: { action: "scroll", index }, cancel: true };
}
