// The screen builders the main render dispatches to, all handed to the chrome when it is
// created: the content lookup, the catalog pages, the rotation table and the form screens. The
// builders' modules import these contracts, never the chrome or each other's contracts.
import type { Action, JsonValue, SessionState } from "../client/types";
import type { MapRecord, ScreenLookup, ScreenRecord } from "../data/content";
import type { RotationFrame } from "./catalog-place";
import type { MenuRowFactory } from "./menu-row";
import type { RotationTable } from "./rotation";

export type { ScreenRecord } from "../data/content";
export type { RotationFrame } from "./catalog-place";
export type { ActionsState } from "./rotation";

export interface ContentBuilders {
  screenForPage: ScreenLookup;
}

export type ActionCallback = (name: string) => void;

export interface Underlay {
  page: string;
  scroll: number;
  selected: number;
}

export type IconSprite = (host: HTMLElement, kind: string, index?: number) => void;

export interface CatalogContent {
  screenForPage: ScreenLookup;
  mapById(id: number | string): MapRecord | null;
  setIconSprite: IconSprite;
}

export interface Catalog {
  buildCatalogPage(
    screen: ScreenRecord,
    container: HTMLElement,
    rowFactory: MenuRowFactory,
    action: ActionCallback,
    underlay: Underlay | null,
  ): void;
  placeCatalogRows(
    screen: ScreenRecord,
    container: HTMLElement,
    scroll: number,
    selected: number,
    weaponMask?: readonly number[] | null,
    weaponEditable?: boolean,
    choices?: readonly number[] | null,
    rotationFrame?: RotationFrame | null,
  ): void;
}

export interface FormBuilders {
  // Builds the screen of `state.page` into the empty container; the draft gives the first values.
  buildFormScreen(
    container: HTMLElement,
    state: SessionState,
    rowFactory: MenuRowFactory,
    send: (action: Action) => void,
  ): void;
  updateFormScreen(container: HTMLElement, state: SessionState): void;
  updateEditor(state: SessionState): void;
  // The element that shows the room's comment text, or null when the screen shows none.
  commentText(): Element | null;
}

export interface Builders {
  content: ContentBuilders;
  catalog: Catalog;
  rotation: RotationTable;
  forms: FormBuilders;
}

// The text form of a `details` value for the tips panel.
export function detailsText(details: JsonValue): string {
  return typeof details === "string" ? details : JSON.stringify(details);
}
