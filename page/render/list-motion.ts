// The motion of the lists that slide as pickers over the rotation table, and where the map
// options open under a rotation row. Pure: the catalog's frame loop and the scene cues call
// these in the same frame and agree.
import type { PickerMotion } from "../client/types";
import { OPTIONS_SHOWN, PICKER_BAND_HEIGHT_PX, ROTATION_TOP_PX, ROW_PITCH_PX, UPWARD_SLOT } from "./geometry";

export const TICKS_PER_MS = 0.3;
// 90 % of a move in the first 12 ticks, the last 10 % over the next 38: complete at 50.
const FAST_TICKS = 12;
const SLOW_TICKS = 38;
const MOVE_TICKS = FAST_TICKS + SLOW_TICKS;
const SHRINK_TICKS = 30;
// Long enough for every motion that follows the page state to come to rest: the list slides
// (50 ticks), the highlights' intros (100 ticks) and the rule illustrations' reveal (360 ticks).
// With reduced motion the page is drawn as it stands this long after the moment of drawing.
export const MOTION_SETTLE_MS = 1_500;
export const IDLE_SCALE = 0.75;
const FIRST_SLOT = -1;
const LAST_SLOT = 7;
// The picker's band: rows between these offsets from the list's top are visible.
const BAND_TOP_PX = -ROW_PITCH_PX;
const BAND_BOTTOM_PX = PICKER_BAND_HEIGHT_PX;

export interface MotionRow {
  item: number;
  y: number;
  scale: number;
  marked: boolean;
  visible: boolean;
}

// Server-aligned ticks since the motion's epoch, never negative.
export function motionTicks(motion: Pick<PickerMotion, "epoch" | "offset">, now: number): number {
  return Math.max(0, (now + motion.offset - motion.epoch) * TICKS_PER_MS);
}

function progress(t: number): number {
  return t < FAST_TICKS ? (t / FAST_TICKS) * 0.9 : 0.9 + (Math.min(SLOW_TICKS, t - FAST_TICKS) / SLOW_TICKS) * 0.1;
}

// Whether the list has come to rest: nothing in listMotion changes after this.
export function motionSettled(motion: PickerMotion, now: number): boolean {
  return motion.previous === null || motion.direction === 0 || motionTicks(motion, now) >= MOVE_TICKS;
}

// Nine rows for the slots -1 to 7: the selected row rests on the anchor slot and the list wraps.
export function listMotion(motion: PickerMotion, now: number = Date.now()): MotionRow[] {
  const t = motionTicks(motion, now);
  const moving = motion.previous !== null && motion.direction !== 0 && t < MOVE_TICKS;
  const base = moving ? motion.previous! : motion.selected;
  const shift = moving ? motion.direction * ROW_PITCH_PX * progress(t) : 0;
  const count = Math.max(1, motion.count);
  const rows: MotionRow[] = [];
  for (let slot = FIRST_SLOT; slot <= LAST_SLOT; slot += 1) {
    const item = (((base + slot - motion.anchor) % count) + count) % count;
    const y = slot * ROW_PITCH_PX - shift;
    let scale: number;
    if (moving && item === base) scale = 1 - Math.min(t / SHRINK_TICKS, 1) * (1 - IDLE_SCALE);
    else scale = item === motion.selected ? 1 : IDLE_SCALE;
    rows.push({ item, y, scale, marked: item === motion.marked, visible: BAND_TOP_PX < y && y < BAND_BOTTOM_PX });
  }
  return rows;
}

// Top of the first option row of a "map-options" list under the rotation row on `anchor`: it
// opens below that row, or above it on the last two slots.
export function optionListTop(anchor: number, count: number): number {
  const offset = anchor >= UPWARD_SLOT ? -Math.min(OPTIONS_SHOWN, count) * ROW_PITCH_PX : ROW_PITCH_PX;
  return ROTATION_TOP_PX + anchor * ROW_PITCH_PX + offset;
}
