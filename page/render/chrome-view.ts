// What the chrome around the menu shows for a session state: pure decisions, applied to the
// document by the main render.
import { pageText } from "../client/page-name";
import { isPicker } from "../client/picker";
import type { SessionState } from "../client/types";
import { pageTexts } from "../data/builtin-content";
import { detailsText, type ScreenRecord } from "./builders";
import { OVERLAY_LAYOUTS } from "./catalog-place";
import { ROOM_ROW } from "./forms/form-rows";
import { historyTitle } from "./forms/history-text";
import { NEXT_ROW_INDEX } from "./rotation";

export interface ChromeView {
  layout: string;
  picker: boolean;
  menuInert: boolean;
  moreDetailsVisible: boolean;
  moreDetailsText: string;
  moreDetailsInert: boolean;
  // The tips panel's body while it is open, else null.
  tips: string | null;
  title: string;
  // The row whose description the description line shows and that carries the highlight.
  highlighted: number;
}

function hasDetails(state: SessionState): boolean {
  return state.details !== undefined && state.details !== null;
}

function hasEditor(state: SessionState): boolean {
  return state.editor !== undefined && state.editor !== null;
}

const PAGE_TITLES: Readonly<Record<string, string>> = {
  room: "CREATE GAME",
  rotation: pageTexts.titles.rotation,
  common: pageTexts.titles.common,
};

export function chromeView(state: SessionState, screen: ScreenRecord | null): ChromeView {
  const layout = screen?.layout ?? "";
  const selectedRow = screen?.rows[state.selected];
  const rowHasDetails =
    selectedRow?.details !== undefined && selectedRow.details !== null && selectedRow.details !== "";
  const details = hasDetails(state);
  const editor = hasEditor(state);
  return {
    layout,
    picker: isPicker(layout, state.rotation_frame),
    menuInert: editor || details,
    moreDetailsVisible: !editor && ((state.page === "room" && state.selected === ROOM_ROW.name) || rowHasDetails),
    moreDetailsText: rowHasDetails && layout === "maps" ? "View Map layout " : "More Details ",
    moreDetailsInert: details,
    tips: details ? detailsText(state.details!) : null,
    title:
      screen?.title ||
      (historyTitle(state, pageTexts.history) ?? PAGE_TITLES[pageText(state.page)] ?? pageTexts.titles.settings),
    highlighted: OVERLAY_LAYOUTS.has(layout) && state.underlay ? state.underlay.selected : state.selected,
  };
}

// The description line of a catalog screen: the selected row's, else the screen's, marked when
// the host does not act on the screen's values.
export function catalogDescription(state: SessionState, screen: ScreenRecord): string {
  const row = screen.rows[state.selected];
  const text = row?.description || screen.description || "";
  const implemented =
    screen.layout === "weapons" ||
    screen.layout === "weapon-info" ||
    state.map_option_editable === true ||
    state.page === "catalog/maps-1" ||
    state.page === "catalog/actions" ||
    (state.page === "catalog/rules" && row?.link === "maps-1");
  return implemented ? text : `${text}\nNOT IMPLEMENTED`;
}

// The description line over the rotation table and its actions menu.
export function rotationDescription(state: SessionState, actionsScreen: ScreenRecord | null): string {
  if (state.page === "rotation" && state.selected === NEXT_ROW_INDEX) return pageTexts.rotationNext.description;
  return actionsScreen?.description ?? "";
}
