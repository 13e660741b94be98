import { describe, expect, it } from "vitest";
import type { PickerMotion } from "../client/types";
import { listMotion, optionListTop } from "./list-motion";

const EPOCH = 1_000_000;
const motion = (fields: Partial<PickerMotion> = {}): PickerMotion => ({
  selected: 10,
  previous: null,
  direction: 0,
  count: 12,
  anchor: 3,
  marked: 4,
  map: false,
  epoch: EPOCH,
  offset: 0,
  ...fields,
});
// The local time at which `ticks` have passed since the epoch (a nanosecond later, so that
// milliseconds converted back to ticks do not fall short of a whole tick count).
const at = (ticks: number, offset = 0) => EPOCH - offset + ticks / 0.3 + 1e-6;

describe("list motion at rest", () => {
  it("puts the selected row on the anchor slot and wraps the list", () => {
    const rows = listMotion(motion(), at(80));
    expect(rows.map((row) => row.item)).toEqual([6, 7, 8, 9, 10, 11, 0, 1, 2]);
    expect(rows.map((row) => row.y)).toEqual([-40, 0, 40, 80, 120, 160, 200, 240, 280]);
    expect(rows.filter((row) => row.visible).map((row) => row.item)).toEqual([7, 8, 9, 10, 11, 0, 1]);
    expect(rows.map((row) => row.scale)).toEqual([0.75, 0.75, 0.75, 0.75, 1, 0.75, 0.75, 0.75, 0.75]);
    expect(rows.filter((row) => row.marked).map((row) => row.item)).toEqual([]);
    expect(
      listMotion(motion({ marked: 0 }), at(80))
        .filter((row) => row.marked)
        .map((row) => row.y),
    ).toEqual([200]);
  });

  it.each([
    ["direction 0", { previous: 9, direction: 0 }],
    ["no previous selection", { previous: null, direction: 1 }],
  ])("has no transition with %s, whatever the time", (_name, fields) => {
    for (const t of [0, 6, 49]) {
      const rows = listMotion(motion(fields), at(t));
      expect(rows[4]).toEqual({ item: 10, y: 120, scale: 1, marked: false, visible: true });
    }
  });

  it("counts ticks on the host clock", () => {
    // 300 ms of host time have passed: the move is long over.
    const rows = listMotion(motion({ previous: 9, direction: 1, offset: 300 }), EPOCH);
    expect(rows[4]!.y).toBe(120);
    // Before the epoch there are no ticks yet: the move has not started.
    expect(listMotion(motion({ previous: 9, direction: 1 }), EPOCH - 500)[4]!.item).toBe(9);
  });
});

describe("list motion during a move down from 10 to 11", () => {
  const moving = motion({ previous: 10, selected: 11, direction: 1 });
  it.each([
    // ticks, base item on the anchor slot, shift up in px, scale of item 10, scale of item 11
    [6, 10, 18, 0.95, 1],
    [12, 10, 36, 0.9, 1],
    [49.9, 10, 40 * (0.9 + (37.9 / 38) * 0.1), 0.75, 1],
    [50, 11, 0, 0.75, 1],
  ])("at t = %d", (t, base, shift, scaleOld, scaleNew) => {
    const rows = listMotion(moving, at(t));
    const anchor = rows[4]!;
    expect(anchor.item).toBe(base);
    expect(anchor.y).toBeCloseTo(120 - shift, 5);
    expect(rows.find((row) => row.item === 10)!.scale).toBeCloseTo(scaleOld, 5);
    expect(rows.find((row) => row.item === 11)!.scale).toBe(scaleNew);
  });

  it("shows up to eight rows while moving and no jump at the end", () => {
    const mid = listMotion(moving, at(6));
    expect(mid.filter((row) => row.visible).length).toBe(8);
    const before = listMotion(moving, at(49.999)).find((row) => row.item === 11)!;
    const after = listMotion(moving, at(50)).find((row) => row.item === 11)!;
    expect(Math.abs(before.y - after.y)).toBeLessThan(0.01);
  });
});

describe("option list top", () => {
  it.each([
    // anchor slot, option count, top of the first option row
    [2, 3, 254],
    [5, 3, 214],
    [0, 2, 174],
    [4, 9, 334],
    [6, 9, 214],
  ])("slot %d with %d options opens at %d", (anchor, count, top) => {
    expect(optionListTop(anchor, count)).toBe(top);
  });
});
