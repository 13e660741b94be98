// The screen builders the main render dispatches to. The content tree, the catalog pages, the
// rotation table and the form screens register themselves here; until one does, its pages get
// an empty menu area and the chrome around it still follows the session state.
import type { Action, JsonValue, RotationEntry, SessionState } from "../client/types";
import type { MenuRowFactory } from "./menu-row";

// The parts of a content screen and its rows that the chrome reads.
export interface RowRecord {
  readonly label: string;
  readonly description?: string;
  readonly kind?: string;
  readonly link?: string;
  readonly details?: string | null;
  readonly value?: string;
}

export interface ScreenRecord {
  readonly title?: string;
  readonly heading?: string;
  readonly layout: string;
  readonly description?: string;
  readonly rows: readonly RowRecord[];
  readonly visible?: number;
}

export interface Underlay {
  page: string;
  scroll: number;
  selected: number;
}

export interface RotationFrame {
  selected: number;
  scroll: number;
}

// The actions menu over the rotation table: `owner` is the rotation row it acts on.
export interface ActionsState {
  owner: number;
  selected: number;
  choices: readonly number[];
}

export type ActionCallback = (name: string) => void;

export interface ContentBuilders {
  screenForPage(page: string): ScreenRecord | null;
}

export interface CatalogBuilders {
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

export interface RotationBuilders {
  buildRotationTable(container: HTMLElement, rowFactory: MenuRowFactory, actions?: boolean): void;
  updateRotationTable(
    container: HTMLElement,
    rotation: readonly RotationEntry[],
    selected: number,
    scroll: number,
    actions: ActionsState | null,
  ): void;
  // Dims the read-only table that lies under a picker.
  dimRotationTable(container: HTMLElement): void;
}

export interface FormBuilders {
  buildFormScreen(
    container: HTMLElement,
    page: string,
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
