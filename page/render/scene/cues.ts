// The scene cues: every frame, the page state shows, hides, animates and places the scene's node
// groups that draw the selection highlights, the rotation cursor and frame, the actions and
// option panels, the picker rows and the rule illustrations.
import type { OptionMotion, PickerMotion, SceneCue } from "../../client/types";
import { ROOM_ROW, SETTINGS_ROW, TDM_MEMBERS, TDM_ROW } from "../forms/form-rows";
import { FIELD_PITCH_PX, OPTIONS_SHOWN, ROW_PITCH_PX, UPWARD_SLOT } from "../geometry";
import { listMotion, motionTicks, TICKS_PER_MS } from "../list-motion";
import { NEXT_ROW_INDEX } from "../rotation";
import type { PresetMap, SceneDocument, Track } from "./document";
import type { FrameNodes } from "./graph";
import { COPY, ILLUSTRATION_BY_RULE, PRESET, type PresetKey, ROOT } from "./scene-ids";

// The record before the first session answer: every page-driven group hidden.
export const INITIAL_CUE: SceneCue = {
  page: "",
  index: 0,
  lines: 1,
  epoch: 0,
  scroll: 0,
  rotationIndex: 0,
  rotationScroll: 0,
  actionCount: 2,
  illustration: -1,
};

export interface CueInputs {
  cue: SceneCue | null;
  picker: PickerMotion | null;
  option: OptionMotion | null;
  // Local wall-clock milliseconds and the menu clock's ticks of this frame.
  now: number;
  menuTicks: number;
}

const ROW_X = 115;
const MAP_LIST_SHIFT_X = 468;
const OPTION_CURSOR_X = 685;
const ROTATION_TOP = 130;
const NEXT_ROW_Y = 453;

// Intro then steady, per highlight: [intro, steady].
type Pair = readonly [PresetKey, PresetKey];
const ROOM_ROWS_Y = [133, 173, 213, 253, 453];
const SETTINGS_ROWS_Y = [134, 166, 453];
// The Team Deathmatch page's "Common Settings" and "Apply" rows sit where the settings page has
// its first and last row, so the cursor takes those places; the fields follow 200 + 34 × index.
const TDM_COMMON_ROW_Y = SETTINGS_ROWS_Y[SETTINGS_ROW.common]!;
const COMMON_ROWS_SHOWN = 9;

// Room rows: [intro, steady] for the name and password rows, the conditions, the comment by its
// lines, and the Next row.
function roomPresets(index: number, lines: number): Pair | null {
  const keys = PRESET.selection;
  if (index === ROOM_ROW.name || index === ROOM_ROW.password) return keys.firstRows;
  if (index === ROOM_ROW.condition) return keys.row2;
  if (index === ROOM_ROW.comment)
    return lines <= 1 ? keys.row3OneLine : lines === 2 ? keys.row3TwoLines : keys.row3MoreLines;
  if (index === ROOM_ROW.rotation) return keys.row4;
  return null;
}

// The intro's length: the longest sum of step ticks over its tracks.
export function introLength(tracks: readonly Track[]): number {
  let longest = 0;
  for (const track of tracks)
    longest = Math.max(
      longest,
      track.steps.reduce((sum, step) => sum + step.ticks, 0),
    );
  return longest;
}

export function cueTicks(epoch: number, offset: number, now: number): number {
  return Math.max(0, (now + offset - epoch) * TICKS_PER_MS);
}

export class SceneCues {
  constructor(private readonly doc: SceneDocument) {}

  private apply(frame: FrameNodes, presets: PresetMap, id: PresetKey, t: number, offset = 0): void {
    const tracks = presets[id];
    if (tracks !== undefined) frame.applyTracks(tracks, t, offset);
  }

  // The intro for its length after the selection change, then the steady preset from its time 0.
  private introThenSteady(frame: FrameNodes, presets: PresetMap, [intro, steady]: Pair, t: number, offset = 0): void {
    const length = introLength(presets[intro] ?? []);
    if (t < length) this.apply(frame, presets, intro, t, offset);
    else this.apply(frame, presets, steady, t - length, offset);
  }

  // `offset` is the server offset of the state that carried the cue.
  step(frame: FrameNodes, inputs: CueInputs, offset: number): void {
    const cue = inputs.cue ?? INITIAL_CUE;
    const t = cueTicks(cue.epoch, offset, inputs.now);
    this.room(frame, cue, t);
    this.rules(frame, cue, t);
    this.common(frame, cue, t);
    this.rotation(frame, cue, t);
    this.actions(frame, cue, t);
    this.options(frame, inputs);
    this.picker(frame, inputs);
    this.illustration(frame, cue, t, inputs.menuTicks);
  }

  private room(frame: FrameNodes, cue: SceneCue, t: number): void {
    const pair = cue.page === "room" ? roomPresets(cue.index, cue.lines) : null;
    frame.setVisible(ROOT.selection, pair !== null);
    if (pair === null) return;
    this.introThenSteady(frame, this.doc.selectionPresets, pair, t);
    frame.place(ROOT.selection, ROW_X, ROOM_ROWS_Y[cue.index]!);
  }

  private rules(frame: FrameNodes, cue: SceneCue, t: number): void {
    const tdm = cue.page === "tdm";
    const settings = cue.page === "settings";
    frame.setVisible(ROOT.ruleField, tdm);
    frame.setVisible(ROOT.ruleCursor, settings || tdm);
    frame.setVisible(ROOT.ruleFrame, tdm);
    const presets = this.doc.rulePresets;
    const keys = PRESET.rule;
    if (tdm) {
      this.apply(frame, presets, keys.frame, 0, COPY.ruleFrame);
      frame.place(ROOT.ruleFrame, ROW_X, 166);
      this.apply(frame, presets, keys.field, 0, 0);
      frame.place(ROOT.ruleField, ROW_X, 166);
    }
    if (!tdm && !settings) return;
    const pair = tdm
      ? keys.tdmCursor
      : cue.index === SETTINGS_ROW.apply
        ? keys.settingsRow2Cursor
        : keys.settingsCursor;
    this.introThenSteady(frame, presets, pair, t, COPY.ruleCursor);
    let y: number;
    if (tdm)
      y =
        cue.index < TDM_MEMBERS.length
          ? 200 + FIELD_PITCH_PX * cue.index
          : cue.index === TDM_ROW.common
            ? TDM_COMMON_ROW_Y
            : NEXT_ROW_Y;
    else y = SETTINGS_ROWS_Y[cue.index] ?? NEXT_ROW_Y;
    frame.place(ROOT.ruleCursor, ROW_X, y);
  }

  private common(frame: FrameNodes, cue: SceneCue, t: number): void {
    const d = cue.index - cue.scroll;
    const shown = cue.page === "common" && d >= 0 && d < COMMON_ROWS_SHOWN;
    frame.setVisible(ROOT.common, shown);
    if (!shown) return;
    this.introThenSteady(frame, this.doc.commonPresets, PRESET.common.cursor, t);
    frame.place(ROOT.common, ROW_X, 132 + FIELD_PITCH_PX * d);
  }

  private rotation(frame: FrameNodes, cue: SceneCue, t: number): void {
    const actions = cue.page === "catalog/actions";
    const shown = actions || cue.page === "rotation";
    frame.setVisible(ROOT.rotation, shown);
    if (!shown) return;
    for (const { node, ...keys } of this.doc.rotationFrame) frame.merge(node, keys);
    const r = actions ? cue.rotationIndex : cue.index;
    const s = actions ? cue.rotationScroll : cue.scroll;
    const next = r === NEXT_ROW_INDEX;
    this.introThenSteady(
      frame,
      this.doc.rotationPresets,
      next ? PRESET.rotation.nextCursor : PRESET.rotation.cursor,
      t,
    );
    frame.place(ROOT.rotation, ROW_X, next ? NEXT_ROW_Y : ROTATION_TOP + (r - s) * ROW_PITCH_PX);
  }

  private actions(frame: FrameNodes, cue: SceneCue, t: number): void {
    const shown = cue.page === "catalog/actions";
    frame.setVisible(ROOT.actionFrame, shown);
    frame.setVisible(ROOT.actionCursor, shown);
    if (!shown) return;
    const slot = cue.rotationIndex - cue.rotationScroll;
    const above = slot >= UPWARD_SLOT;
    const two = cue.actionCount === 2;
    const presets = this.doc.actionPresets;
    const keys = PRESET.action;
    this.apply(
      frame,
      presets,
      two ? (above ? keys.twoAbove : keys.twoBelow) : above ? keys.threeAbove : keys.threeBelow,
      0,
    );
    const top = ROTATION_TOP + ROW_PITCH_PX * slot;
    frame.place(ROOT.actionFrame, ROW_X, top);
    this.introThenSteady(frame, presets, keys.cursor, t, COPY.actionCursor);
    const first = top + (above ? -ROW_PITCH_PX * cue.actionCount : ROW_PITCH_PX);
    frame.place(ROOT.actionCursor, ROW_X, first + ROW_PITCH_PX * cue.index - 2);
  }

  private options(frame: FrameNodes, { option, now }: CueInputs): void {
    frame.setVisible(ROOT.optionFrame, option !== null);
    const cursorShown =
      option !== null && option.scroll <= option.selected && option.selected < option.scroll + OPTIONS_SHOWN;
    frame.setVisible(ROOT.optionCursor, cursorShown);
    if (option === null) return;
    const n = Math.min(OPTIONS_SHOWN, option.count);
    const above = option.anchor >= UPWARD_SLOT;
    const presets = this.doc.optionPresets;
    const keys = PRESET.option;
    const frameId =
      n === 2
        ? above
          ? keys.twoAbove
          : keys.twoBelow
        : n === 3
          ? above
            ? keys.threeAbove
            : keys.threeBelow
          : above
            ? keys.fourAbove
            : keys.fourBelow;
    this.apply(frame, presets, frameId, 0);
    const top = ROTATION_TOP + ROW_PITCH_PX * option.anchor;
    frame.place(ROOT.optionFrame, ROW_X, top);
    if (!cursorShown) return;
    this.introThenSteady(frame, presets, keys.cursor, motionTicks(option, now), COPY.optionCursor);
    frame.place(
      ROOT.optionCursor,
      OPTION_CURSOR_X,
      top + (above ? -ROW_PITCH_PX * n : ROW_PITCH_PX) + ROW_PITCH_PX * (option.selected - option.scroll),
    );
  }

  private picker(frame: FrameNodes, { picker, now }: CueInputs): void {
    frame.setVisible(ROOT.pickerCursor, picker !== null);
    if (picker === null) {
      for (let k = 0; k < COPY.pickerRows; k += 1) frame.setVisible(ROOT.pickerRow + COPY.pickerRowStep * k, false);
      return;
    }
    const x = ROW_X + (picker.map ? MAP_LIST_SHIFT_X : 0);
    const presets = this.doc.pickerPresets;
    const keys = PRESET.picker;
    listMotion(picker, now).forEach((row, k) => {
      const offset = COPY.pickerRowStep * k;
      frame.setVisible(ROOT.pickerRow + offset, row.visible);
      this.apply(frame, presets, row.item === picker.selected ? keys.rowSelected : keys.rowOther, 0, offset);
      frame.place(ROOT.pickerRow + offset, x, 131 + row.y);
      frame.setVisible(ROOT.pickerMark + offset, row.marked);
    });
    this.introThenSteady(frame, presets, keys.cursor, motionTicks(picker, now), COPY.pickerCursor);
    frame.place(ROOT.pickerCursor, x, 131 + ROW_PITCH_PX * picker.anchor);
  }

  private illustration(frame: FrameNodes, cue: SceneCue, t: number, menuTicks: number): void {
    const id = ILLUSTRATION_BY_RULE.get(cue.illustration);
    frame.setVisible(ROOT.illustration, id !== undefined);
    if (id === undefined) return;
    this.apply(frame, this.doc.illustrationPresets, id, t);
    this.apply(frame, this.doc.illustrationPresets, PRESET.illustration.backdrop, menuTicks);
  }
}
