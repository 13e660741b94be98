// What the form screens show for a session state: value texts, disabled states and positions,
// as pure functions of the draft. The screen modules apply them to their rows.
import { forms, pageTexts, screenForPage } from "../../data/builtin-content";
import type { CommonRowText } from "../../data/content";
import { maskHasBit } from "../catalog-place";
import type { CommonSettings, Draft, EditorState, SessionState } from "../../client/types";
import { FIELD_PITCH_PX, THUMB_TRACK_PX } from "../geometry";
import { SETTINGS_ROW, TDM_MEMBERS } from "./form-rows";

export const EMPTY_VALUE = "—";

// The common form shows the rows of the content's read-only common screen.
const COMMON_SCREEN = screenForPage("catalog/common-readonly");
export const COMMON_ROW_COUNT = COMMON_SCREEN?.rows.length ?? 0;
export const COMMON_VISIBLE_ROWS = COMMON_SCREEN?.visible ?? 0;

const absent = (value: unknown): value is null | undefined => value === undefined || value === null;

export type SwitchField =
  "friendly_fire" | "lock_on" | "enemy_nametags" | "silent_mode" | "auto_assign_teams" | "switch_positions";

type NumberField = "max_characters" | "team_kill_limit" | "idle_minutes";

// The common rows bound to a draft value, by row index, as the content binds them
// (pageTexts.common[row].binds). Rows without a binding are placeholders: always "—" and
// disabled.
type CommonBinding =
  | { kind: "number"; field: NumberField; unit: string; zero?: string }
  | { kind: "briefing"; unit: string }
  | { kind: "switch"; field: SwitchField }
  | { kind: "restriction" }
  | { kind: "weapons-link" };

const COMMON_PREFIX = "common.";

function commonBinding(row: CommonRowText): CommonBinding | null {
  const binds = row.binds;
  if (binds === undefined) return null;
  if (binds.restriction === "switch") return { kind: "restriction" };
  if (binds.restriction === "weapons") return { kind: "weapons-link" };
  // The draft's own member (the briefing time) is always there to step.
  if (!binds.draft.startsWith(COMMON_PREFIX)) return { kind: "briefing", unit: binds.unit ?? "" };
  const field = binds.draft.slice(COMMON_PREFIX.length);
  if (row.limits === undefined) return { kind: "switch", field: field as SwitchField };
  return {
    kind: "number",
    field: field as NumberField,
    unit: binds.unit ?? "",
    ...(binds.zero === undefined ? {} : { zero: binds.zero }),
  };
}

const COMMON_BINDINGS: ReadonlyMap<number, CommonBinding> = new Map(
  pageTexts.common.flatMap((row, index) => {
    const binding = commonBinding(row);
    return binding === null ? [] : [[index, binding] as const];
  }),
);

// Value rows: a click selects them and their arrows step the value.
export function isCommonValueRow(index: number): boolean {
  const kind = COMMON_BINDINGS.get(index)?.kind;
  return kind !== undefined && kind !== "weapons-link";
}

// One bit of the weapon mask is the weapon restriction switch itself.
function restrictionOn(mask: readonly number[]): boolean {
  return maskHasBit(mask, forms.restrictions.switchBit);
}

const switchText = (value: boolean | null | undefined): string =>
  absent(value) ? EMPTY_VALUE : value ? "Enable" : "Disable";

export interface RowValue {
  value: string;
  disabled: boolean;
}

// The value text and disabled state of common row `index`.
export function commonRowValue(index: number, draft: Draft): RowValue {
  const binding = COMMON_BINDINGS.get(index);
  const common: CommonSettings | null = draft.common ?? null;
  switch (binding?.kind) {
    case "briefing": {
      const minutes = draft.briefing_minutes;
      return { value: `${absent(minutes) ? EMPTY_VALUE : minutes}${binding.unit}`, disabled: false };
    }
    case "switch": {
      const value = common?.[binding.field];
      return { value: switchText(value), disabled: absent(value) };
    }
    case "number": {
      const value = common?.[binding.field];
      // Without a word for 0 the row shows "—" and its unit while the value is absent.
      if (binding.zero === undefined)
        return { value: `${absent(value) ? EMPTY_VALUE : value}${binding.unit}`, disabled: absent(value) };
      if (absent(value)) return { value: EMPTY_VALUE, disabled: true };
      return { value: value === 0 ? binding.zero : `${value}${binding.unit}`, disabled: false };
    }
    case "restriction": {
      const mask = common?.weapon_mask;
      return absent(mask)
        ? { value: EMPTY_VALUE, disabled: true }
        : { value: switchText(restrictionOn(mask)), disabled: false };
    }
    case "weapons-link": {
      const mask = common?.weapon_mask;
      return { value: "", disabled: !absent(common) && (absent(mask) || !restrictionOn(mask)) };
    }
    default:
      return { value: EMPTY_VALUE, disabled: true };
  }
}

// Before the first update: only the briefing row, the weapons link and, with common settings,
// the switch rows are enabled.
export function commonRowInitiallyDisabled(index: number, draft: Draft): boolean {
  const kind = COMMON_BINDINGS.get(index)?.kind;
  if (kind === "briefing" || kind === "weapons-link") return false;
  return !(kind === "switch" && !absent(draft.common));
}

export interface CommonPlacement {
  top: number;
  hidden: boolean;
}

export function commonRowPlacement(index: number, scroll: number): CommonPlacement {
  return {
    top: (index - scroll) * FIELD_PITCH_PX,
    hidden: index < scroll || index >= scroll + COMMON_VISIBLE_ROWS,
  };
}

export const COMMON_THUMB_HEIGHT_PX = (THUMB_TRACK_PX * COMMON_VISIBLE_ROWS) / COMMON_ROW_COUNT;

export function commonThumbTop(scroll: number): number {
  return (scroll / COMMON_ROW_COUNT) * THUMB_TRACK_PX;
}

// The condition's name, empty for a value outside the list.
export function conditionName(condition: number): string {
  const names = pageTexts.conditions;
  return Number.isInteger(condition) && condition >= 0 && condition < names.length ? names[condition]! : "";
}

// The Team Deathmatch values in the order of the form's value rows, or null without `tdm`.
export function tdmValues(draft: Draft): number[] | null {
  const tdm = draft.tdm;
  return absent(tdm) ? null : TDM_MEMBERS.map((member) => tdm[member]);
}

// The value rows on "tdm": each value directly followed by its unit; null leaves them as built.
export function tdmRowValues(draft: Draft, units: readonly string[]): string[] | null {
  return tdmValues(draft)?.map((value, i) => `${value}${units[i] ?? ""}`) ?? null;
}

export interface SummaryView {
  selected: boolean;
  values: string[];
}

export function ruleSummary(state: SessionState): SummaryView {
  const values = tdmValues(state.draft);
  return {
    selected: state.page === "tdm" || state.selected === SETTINGS_ROW.tdm,
    values: values === null ? TDM_MEMBERS.map(() => EMPTY_VALUE) : values.map(String),
  };
}

// "Common Settings" needs the briefing time, "Team Deathmatch" its settings.
export function settingsDisabled(draft: Draft): { common: boolean; rule: boolean } {
  return { common: absent(draft.briefing_minutes), rule: absent(draft.tdm) };
}

// The fields the editor edits, by their room row's role, and its keyboard, as the content lays them out.
const { editor: EDITOR } = forms;
const editedField = (editor: EditorState) =>
  EDITOR.fields.find((field) => forms.room.rows.indexOf(field.name) === editor.field);

// The edited field's label: its room row's (`roomLabels`), empty for a field the editor does not edit.
export function editorLabel(editor: EditorState, roomLabels: readonly string[]): string {
  return editedField(editor) ? (roomLabels[editor.field] ?? "") : "";
}

// The field's length limit; a field the editor does not edit has the name's.
export function editorMaxLength(editor: EditorState): number {
  return (editedField(editor) ?? EDITOR.fields.find((field) => field.name === "name"))?.maxLength ?? 0;
}

const FIRST_WIDE_KEY = EDITOR.plain.length;
export const KEY_COUNT = FIRST_WIDE_KEY + EDITOR.wide.length;

// The classes an on-screen key is created with: the wide keys' and their group ("editing" for
// the caret keys, "special" for the others).
export function keyClasses(index: number): string[] {
  const wide = index >= FIRST_WIDE_KEY ? EDITOR.wide[index - FIRST_WIDE_KEY] : undefined;
  return wide ? ["wide", wide.group] : [];
}

export interface KeyView {
  label: string;
  disabled: boolean;
  selected: boolean;
}

export function keyView(editor: EditorState, index: number): KeyView {
  const entry = editor.keys[index];
  return { label: entry?.label ?? "", disabled: entry?.enabled !== true, selected: index === editor.key };
}
