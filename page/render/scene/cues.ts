// The scene cues: every frame, the page state shows, hides, animates and places the scene's node
// groups that draw the selection highlights, the rotation cursor and frame, the actions and
// option panels, the picker rows and the rule illustrations.
import type { OptionMotion, PickerMotion, SceneCue } from "../../client/types";
import { FIELD_PITCH_PX, ROW_PITCH_PX } from "../geometry";
import { listMotion, motionTicks, TICKS_PER_MS } from "../list-motion";
import type { PresetMap, SceneDocument, Track } from "./document";
import type { FrameNodes } from "./graph";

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
const NEXT_ROW = 15;
const NEXT_ROW_Y = 453;
const LAST_SLOTS_FROM = 5;
const MAX_OPTIONS_SHOWN = 4;
const PICKER_ROWS = 9;
const PICKER_COPY_STEP = 128;
const PICKER_CURSOR_COPY = 2000;

const ROOT = {
  selection: 3001,
  ruleStaticA: 4001,
  ruleCursor: 5001,
  ruleStaticB: 6001,
  common: 7001,
  rotation: 8001,
  actionFrame: 9001,
  actionCursor: 10001,
  illustration: 14001,
  pickerRow: 15001,
  pickerMark: 15015,
  pickerCursor: 17001,
  optionFrame: 18001,
  optionCursor: 19001,
};

// Intro then steady, per highlight: [intro, steady].
type Pair = readonly [string, string];
const ROOM_ROWS_Y = [133, 173, 213, 253, 453];
const TDM_CURSOR: Pair = ["4ea2f8", "8a6f6a"];
const SETTINGS_ROW_2_CURSOR: Pair = ["4ea2ac", "893f6a"];
const SETTINGS_CURSOR: Pair = ["4ea2b0", "894f6a"];
const SETTINGS_ROWS_Y = [134, 166, 453];
// The Team Deathmatch page's last two rows, "Common Settings" and "Apply", sit where the
// settings page has its first and last row, so the cursor takes those places; the three fields
// above them follow 200 + 34 × index.
const TDM_FIELDS = 3;
const TDM_LAST_ROWS_Y = [134, 453];
const COMMON_CURSOR: Pair = ["4ea378", "8c6f6a"];
const COMMON_ROWS_SHOWN = 9;
const ROTATION_NEXT_CURSOR: Pair = ["4ea238", "876f6a"];
const ROTATION_CURSOR: Pair = ["4ea22c", "873f6a"];
const PANEL_CURSOR: Pair = ["74e7e4", "9e2003"];
const PICKER_CURSOR: Pair = ["502857", "808efc"];
const PICKER_ROW_SELECTED = "3c0262";
const PICKER_ROW_OTHER = "804bad";
const ILLUSTRATION_BACKDROP = "2b7872";
const ILLUSTRATIONS: ReadonlyMap<number, string> = new Map([
  [0, "0008cd"], [1, "0158cd"], [2, "0150f3"], [3, "011470"], [4, "015605"], [5, "220ea5"],
  [6, "1794ad"], [7, "22d605"], [12, "0154cd"], [13, "cc39e6"], [15, "2a9470"], [16, "2a0ca5"],
]);

// Room rows: [intro, steady] for rows 0 and 1, row 2, row 3 by comment lines, row 4.
function roomPresets(index: number, lines: number): Pair | null {
  if (index === 0 || index === 1) return ["b3d4e8", "5230ff"];
  if (index === 2) return ["b5d4e8", "523107"];
  if (index === 3) return lines <= 1 ? ["53aee4", "c41959"] : lines === 2 ? ["53aee5", "c4195a"] : ["b4d4e8", "523103"];
  if (index === 4) return ["b554e8", "523105"];
  return null;
}

// The intro's length: the longest sum of step ticks over its tracks.
export function introLength(tracks: readonly Track[]): number {
  let longest = 0;
  for (const track of tracks) longest = Math.max(longest, track.steps.reduce((sum, step) => sum + step.ticks, 0));
  return longest;
}

export function cueTicks(epoch: number, offset: number, now: number): number {
  return Math.max(0, (now + offset - epoch) * TICKS_PER_MS);
}

export class SceneCues {
  constructor(private readonly doc: SceneDocument) {}

  private apply(frame: FrameNodes, presets: PresetMap, id: string, t: number, offset = 0): void {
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
    frame.setVisible(ROOT.ruleStaticA, tdm);
    frame.setVisible(ROOT.ruleCursor, settings || tdm);
    frame.setVisible(ROOT.ruleStaticB, tdm);
    const presets = this.doc.rulePresets;
    if (tdm) {
      this.apply(frame, presets, "8517c5", 0, 2000);
      frame.place(ROOT.ruleStaticB, ROW_X, 166);
      this.apply(frame, presets, "b24e81", 0, 0);
      frame.place(ROOT.ruleStaticA, ROW_X, 166);
    }
    if (!tdm && !settings) return;
    const pair = tdm ? TDM_CURSOR : cue.index === 2 ? SETTINGS_ROW_2_CURSOR : SETTINGS_CURSOR;
    this.introThenSteady(frame, presets, pair, t, 1000);
    let y: number;
    if (tdm) y = cue.index < TDM_FIELDS ? 200 + FIELD_PITCH_PX * cue.index : TDM_LAST_ROWS_Y[cue.index - TDM_FIELDS] ?? NEXT_ROW_Y;
    else y = SETTINGS_ROWS_Y[cue.index] ?? NEXT_ROW_Y;
    frame.place(ROOT.ruleCursor, ROW_X, y);
  }

  private common(frame: FrameNodes, cue: SceneCue, t: number): void {
    const d = cue.index - cue.scroll;
    const shown = cue.page === "common" && d >= 0 && d < COMMON_ROWS_SHOWN;
    frame.setVisible(ROOT.common, shown);
    if (!shown) return;
    this.introThenSteady(frame, this.doc.commonPresets, COMMON_CURSOR, t);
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
    const next = r === NEXT_ROW;
    this.introThenSteady(frame, this.doc.rotationPresets, next ? ROTATION_NEXT_CURSOR : ROTATION_CURSOR, t);
    frame.place(ROOT.rotation, ROW_X, next ? NEXT_ROW_Y : ROTATION_TOP + (r - s) * ROW_PITCH_PX);
  }

  private actions(frame: FrameNodes, cue: SceneCue, t: number): void {
    const shown = cue.page === "catalog/actions";
    frame.setVisible(ROOT.actionFrame, shown);
    frame.setVisible(ROOT.actionCursor, shown);
    if (!shown) return;
    const slot = cue.rotationIndex - cue.rotationScroll;
    const above = slot >= LAST_SLOTS_FROM;
    const two = cue.actionCount === 2;
    const presets = this.doc.actionPresets;
    this.apply(frame, presets, two ? (above ? "eba3a7" : "eb9fa7") : above ? "e57ae5" : "e57ae4", 0);
    const top = ROTATION_TOP + ROW_PITCH_PX * slot;
    frame.place(ROOT.actionFrame, ROW_X, top);
    this.introThenSteady(frame, presets, PANEL_CURSOR, t, 1000);
    const first = top + (above ? -ROW_PITCH_PX * cue.actionCount : ROW_PITCH_PX);
    frame.place(ROOT.actionCursor, ROW_X, first + ROW_PITCH_PX * cue.index - 2);
  }

  private options(frame: FrameNodes, { option, now }: CueInputs): void {
    frame.setVisible(ROOT.optionFrame, option !== null);
    const cursorShown = option !== null && option.scroll <= option.selected && option.selected < option.scroll + MAX_OPTIONS_SHOWN;
    frame.setVisible(ROOT.optionCursor, cursorShown);
    if (option === null) return;
    const n = Math.min(MAX_OPTIONS_SHOWN, option.count);
    const above = option.anchor >= LAST_SLOTS_FROM;
    const presets = this.doc.optionPresets;
    const frameId = n === 2 ? (above ? "edeb14" : "ede714") : n === 3 ? (above ? "edeb15" : "ede715") : above ? "c0bb77" : "c0bb76";
    this.apply(frame, presets, frameId, 0);
    const top = ROTATION_TOP + ROW_PITCH_PX * option.anchor;
    frame.place(ROOT.optionFrame, ROW_X, top);
    if (!cursorShown) return;
    this.introThenSteady(frame, presets, PANEL_CURSOR, motionTicks(option, now), 1000);
    frame.place(ROOT.optionCursor, OPTION_CURSOR_X, top + (above ? -ROW_PITCH_PX * n : ROW_PITCH_PX) + ROW_PITCH_PX * (option.selected - option.scroll));
  }

  private picker(frame: FrameNodes, { picker, now }: CueInputs): void {
    frame.setVisible(ROOT.pickerCursor, picker !== null);
    if (picker === null) {
      for (let k = 0; k < PICKER_ROWS; k += 1) frame.setVisible(ROOT.pickerRow + PICKER_COPY_STEP * k, false);
      return;
    }
    const x = ROW_X + (picker.map ? MAP_LIST_SHIFT_X : 0);
    const presets = this.doc.pickerPresets;
    listMotion(picker, now).forEach((row, k) => {
      const offset = PICKER_COPY_STEP * k;
      frame.setVisible(ROOT.pickerRow + offset, row.visible);
      this.apply(frame, presets, row.item === picker.selected ? PICKER_ROW_SELECTED : PICKER_ROW_OTHER, 0, offset);
      frame.place(ROOT.pickerRow + offset, x, 131 + row.y);
      frame.setVisible(ROOT.pickerMark + offset, row.marked);
    });
    this.introThenSteady(frame, presets, PICKER_CURSOR, motionTicks(picker, now), PICKER_CURSOR_COPY);
    frame.place(ROOT.pickerCursor, x, 131 + ROW_PITCH_PX * picker.anchor);
  }

  private illustration(frame: FrameNodes, cue: SceneCue, t: number, menuTicks: number): void {
    const id = ILLUSTRATIONS.get(cue.illustration);
    frame.setVisible(ROOT.illustration, id !== undefined);
    if (id === undefined) return;
    this.apply(frame, this.doc.illustrationPresets, id, t);
    this.apply(frame, this.doc.illustrationPresets, ILLUSTRATION_BACKDROP, menuTicks);
  }
}
