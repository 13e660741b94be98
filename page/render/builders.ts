// The screen builders the main render dispatches to. The content tree, the catalog pages, the
// rotation table and the form screens register themselves here; until one does, its pages get
// an empty menu area and the chrome around it still follows the session state.
import type { Action, JsonValue, SessionState } from "../client/types";
import type { ScreenLookup } from "../data/content";
import type { Catalog } from "./catalog";
import type { MenuRowFactory } from "./menu-row";
import type { RotationTable } from "./rotation";

export type { ScreenRecord } from "../data/content";
export type { ActionCallback, Underlay } from "./catalog";
export type { RotationFrame } from "./catalog-place";
export type { ActionsState } from "./rotation";

export interface ContentBuilders {
  screenForPage: ScreenLookup;
}

export type CatalogBuilders = Catalog;
export type RotationBuilders = RotationTable;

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
  catalog: CatalogBuilders | null;
  rotation: RotationBuilders | null;
  forms: FormBuilders | null;
}

export function emptyBuilders(): Builders {
  return { content: { screenForPage: () => null }, catalog: null, rotation: null, forms: null };
}

// The text form of a `details` value for the tips panel.
export function detailsText(details: JsonValue): string {
  return typeof details === "string" ? details : JSON.stringify(details);
}
