import { describe, expect, it } from "vitest";
import { testScreen } from "../data/testing";
import { dimensionLabels, listRowTop, maskHasBit, previewTop, weaponCell } from "./catalog-place";

describe("weapon restriction bits", () => {
  it("reads bit 118 as bit 6 of byte 14, least significant first", () => {
    const mask = new Array<number>(16).fill(0);
    mask[14] = 1 << 6;
    expect([maskHasBit(mask, 118), maskHasBit(mask, 117), maskHasBit(mask, 119), maskHasBit(mask, 6)]).toEqual([
      true,
      false,
      false,
      false,
    ]);
    expect([maskHasBit(null, 118), maskHasBit([], 118)]).toEqual([false, false]);
  });
});

describe("the weapon grid", () => {
  const rows = [
    { label: "Unlock All", kind: "field" },
    { label: "Lock All", kind: "field" },
    ...Array.from({ length: 28 }, (_, i) => ({
      label: `W${i}`,
      kind: "link",
      details: `weapon-info-w${i + 1}-0`,
      restrictionBit: i + 1,
    })),
  ];
  const grid = testScreen({ layout: "weapons", visible: 20, rows });
  const mask = [0b0000_0010]; // weapon 1 (row 2) is restricted

  it("puts row 7 in the third column of the first grid row when scrolled by 5", () => {
    const cell = weaponCell(grid, grid.rows[7]!, 7, 5, mask, false);
    expect([cell.hidden, cell.left, cell.top]).toEqual([false, 536, 188]);
    expect(weaponCell(grid, grid.rows[4]!, 4, 5, mask, false).hidden).toBe(true);
    expect(weaponCell(grid, grid.rows[25]!, 25, 5, mask, false).hidden).toBe(true);
    expect(weaponCell(grid, grid.rows[24]!, 24, 5, mask, false).top).toBe(188 + 3 * 88);
  });

  it.each([
    // row, editable, disabled, aria label, restricted
    [0, true, false, "Unlock All", false],
    [1, false, true, "Inspect Lock All", false],
    [2, true, false, "Unlock W0", true],
    [3, true, false, "Lock W1", false],
    [2, false, false, "Inspect W0", true],
  ] as const)("row %d, editable %s", (w, editable, disabled, label, restricted) => {
    const cell = weaponCell(grid, grid.rows[w]!, w, 0, mask, editable);
    expect([cell.disabled, cell.ariaLabel, cell.restricted]).toEqual([disabled, label, restricted]);
  });

  it("keeps the bulk rows disabled on a grid of two rows", () => {
    const small = testScreen({ layout: "weapons", visible: 20, rows: rows.slice(0, 2) });
    expect(weaponCell(small, small.rows[0]!, 0, 0, mask, true).disabled).toBe(true);
  });
});

describe("list rows and the map preview", () => {
  const screen = (layout: string, count = 10) =>
    testScreen({ layout, rows: Array.from({ length: count }, () => ({})) });
  it.each([
    // layout, row, scroll, frame, top
    ["rules", 3, 1, null, 138 + 80],
    ["maps", 0, 0, null, 138],
    ["preview", 2, 0, null, 218],
    ["preview", 9, 0, null, 456],
    ["settings", 2, 0, null, 138 + 68],
    ["settings", 9, 3, null, 456],
    ["rule", 2, 1, null, 204 + 34],
    ["common", 4, 2, null, 138 + 68],
    ["map-options", 0, 0, { selected: 2, scroll: 0 }, 254],
    ["map-options", 2, 0, { selected: 2, scroll: 0 }, 334],
    ["map-options", 0, 0, { selected: 9, scroll: 3 }, 134 + 240 - 120],
  ] as const)("%s row %d scrolled by %d", (layout, w, scroll, frame, top) => {
    expect(listRowTop(screen(layout, layout === "map-options" ? 3 : 10), w, scroll, frame)).toBe(top);
  });

  it("opens the options of the slot-5 row above it", () => {
    expect(listRowTop(screen("map-options", 3), 0, 0, { selected: 5, scroll: 0 })).toBe(214);
  });

  it.each([
    [null, 173],
    [{ selected: 2, scroll: 0 }, 253],
    [{ selected: 9, scroll: 3 }, 222],
    [{ selected: 14, scroll: 0 }, 222],
  ])("puts the preview beside the rotation row %j at %d", (frame, top) => {
    expect(previewTop(frame)).toBe(top);
  });

  it.each([
    [{ name: "Cinder Yard", dimensions: ["012", "140", "096"] }, ["H:012", "D:140", "W:096", "CINDER YARD"]],
    [{ name: "Glass Hollow" }, ["GLASS HOLLOW"]],
  ])("labels the dimensions of %j", (map, labels) => {
    expect(dimensionLabels(map)).toEqual(labels);
  });
});
