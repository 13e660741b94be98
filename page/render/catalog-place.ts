// Where the rows of a catalog screen go: pure decisions from the screen, the scroll and the
// rotation frame, applied to the document by render/catalog.ts.
import { forms } from "../data/builtin-content";
import type { RowRecord, ScreenRecord } from "../data/content";
import {
  FIELD_PITCH_PX,
  FIELDS_UNDER_HEADING_TOP_PX,
  LAST_ROW_TOP_PX,
  LIST_TOP_PX,
  MENU_LEFT_PX,
  ROW_PITCH_PX,
  UPWARD_SLOT,
} from "./geometry";
import { optionListTop } from "./list-motion";

export interface RotationFrame {
  selected: number;
  scroll: number;
}

// The layouts drawn as a dialog over the screen that opened them, which the host sends as the
// underlay.
export const OVERLAY_LAYOUTS: ReadonlySet<string> = new Set(["map-layout", "weapon-info"]);

// The rotation's last visible slot.
const LAST_SLOT = forms.rotation.visible - 1;

const WEAPON_COLUMNS = forms.weapons.columns;
const WEAPON_TOP_PX = 188;
const WEAPON_COLUMN_PX = 209;
const WEAPON_ROW_PX = 88;

// The rotation row's visible slot, at most the last one.
export function frameSlot(frame: RotationFrame | null | undefined): number {
  return frame ? Math.min(LAST_SLOT, frame.selected - frame.scroll) : 0;
}

// Top of the map preview and the dimension box: beside the edited rotation row, above it on the
// last two slots.
export function previewTop(frame: RotationFrame | null | undefined): number {
  const s = frameSlot(frame);
  return 130 + s * ROW_PITCH_PX + (s >= UPWARD_SLOT ? -148 : 43);
}

// Bit k is bit k mod 8 of byte k div 8, least significant first.
export function maskHasBit(mask: readonly number[] | null | undefined, bit: number): boolean {
  if (!mask) return false;
  const byte = mask[Math.floor(bit / 8)] ?? 0;
  return ((byte >> (bit % 8)) & 1) === 1;
}

export interface WeaponCell {
  hidden: boolean;
  left: number;
  top: number;
  bit: number | null;
  restricted: boolean;
  disabled: boolean;
  ariaLabel: string;
}

// A cell of the weapon grid; rows 0 and 1 lock or unlock every weapon at once.
export function weaponCell(
  screen: ScreenRecord,
  row: RowRecord,
  w: number,
  scroll: number,
  mask: readonly number[] | null | undefined,
  editable: boolean,
): WeaponCell {
  const bit = row.restrictionBit ?? null;
  const restricted = bit !== null && maskHasBit(mask, bit);
  const bulk = w === 0 || w === 1;
  const disabled = bulk ? !(editable && screen.rows.length > 2) : row.kind !== "link";
  let prefix = "Inspect ";
  if (editable) prefix = bulk ? "" : restricted ? "Unlock " : "Lock ";
  return {
    hidden: !(scroll <= w && w < scroll + screen.visible),
    left: MENU_LEFT_PX + (w % WEAPON_COLUMNS) * WEAPON_COLUMN_PX,
    top: WEAPON_TOP_PX + Math.floor((w - scroll) / WEAPON_COLUMNS) * WEAPON_ROW_PX,
    bit,
    restricted,
    disabled,
    ariaLabel: prefix + row.label,
  };
}

// Top of list row w for the layouts that place rows in a column.
export function listRowTop(
  screen: ScreenRecord,
  w: number,
  scroll: number,
  frame: RotationFrame | null | undefined,
): number {
  const last = w === screen.rows.length - 1;
  switch (screen.layout) {
    case "preview":
      return last ? LAST_ROW_TOP_PX : LIST_TOP_PX + (w - scroll) * ROW_PITCH_PX;
    case "settings":
      return last ? LAST_ROW_TOP_PX : LIST_TOP_PX + (w - scroll) * FIELD_PITCH_PX;
    case "rule":
      return FIELDS_UNDER_HEADING_TOP_PX + (w - scroll) * FIELD_PITCH_PX;
    case "common":
      return LIST_TOP_PX + (w - scroll) * FIELD_PITCH_PX;
    case "map-options":
      return optionListTop(frameSlot(frame), screen.rows.length) + (w - scroll) * ROW_PITCH_PX;
    default:
      return LIST_TOP_PX + (w - scroll) * ROW_PITCH_PX;
  }
}

export function rowShown(screen: ScreenRecord, w: number, scroll: number): boolean {
  return scroll <= w && w < scroll + screen.visible;
}

// "H:", "D:", "W:" before the three dimensions, then the map's name in capitals.
export function dimensionLabels(map: { name: string; dimensions?: readonly string[] }): string[] {
  const prefixes = ["H:", "D:", "W:"];
  const labels = (map.dimensions ?? []).slice(0, 3).map((value, i) => prefixes[i] + value);
  return [...labels, map.name.toUpperCase()];
}
