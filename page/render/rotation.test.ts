import { describe, expect, it } from "vitest";
import type { RotationEntry } from "../client/types";
import { testScreen } from "../data/testing";
import { dimView, rotationView } from "./rotation";

const MAPS: Record<number, string> = { 3: "Cinder Yard", 9: "Glass Hollow" };
const mapName = (id: number) => MAPS[id] ?? null;
const entries = (count: number): RotationEntry[] =>
  Array.from({ length: count }, (_, i) => ({ rule: i % 2, map: i % 2 === 0 ? 3 : 9, vossel: i === 1 }));
const shown = (view: ReturnType<typeof rotationView>) =>
  view.rows.flatMap((row, c) => (row.hidden ? [] : [[c, row.top]]));

describe("rotation table", () => {
  it("shows one empty row and a full thumb for an empty rotation", () => {
    const view = rotationView([], 0, 0, null, mapName);
    expect(shown(view)).toEqual([[0, 134]]);
    expect(view.rows[0]).toEqual({
      hidden: false,
      top: 134,
      current: true,
      empty: true,
      rule: "----",
      map: "----",
      option: "",
    });
    expect(view.thumb).toEqual({ height: 326, top: 0 });
    expect(view.menu).toBeNull();
  });

  it("shows rows 8 to 14 of a full rotation scrolled by 8, with no empty row", () => {
    const view = rotationView(entries(15), 10, 8, null, mapName);
    expect(shown(view)).toEqual([
      [8, 134],
      [9, 174],
      [10, 214],
      [11, 254],
      [12, 294],
      [13, 334],
      [14, 374],
    ]);
    expect(view.rows.filter((row) => row.empty && !row.hidden)).toEqual([]);
    expect(view.thumb.height).toBeCloseTo(152.13, 2);
    expect(view.thumb.top).toBeCloseTo(173.87, 2);
    expect(view.rows.map((row) => row.current).indexOf(true)).toBe(10);
  });

  it("follows the last entry with one empty row", () => {
    const view = rotationView(entries(2), 1, 0, null, mapName);
    expect(shown(view).map(([c]) => c)).toEqual([0, 1, 2]);
    expect(view.rows.slice(0, 3).map((row) => [row.rule, row.map, row.option, row.empty])).toEqual([
      ["Deathmatch", "Cinder Yard", "", false],
      ["Team Deathmatch", "Glass Hollow", "DP", false],
      ["----", "----", "", true],
    ]);
  });

  it("names an unknown rule and an unknown map", () => {
    const view = rotationView([{ rule: 7, map: 16, vossel: false }], 0, 0, null, mapName);
    expect([view.rows[0]!.rule, view.rows[0]!.map]).toEqual(["Unsupported rule", "----"]);
  });

  it.each([
    // selected, actions, Next selected, Next opacity
    [15, null, true, 1],
    [3, null, false, 1],
    [15, { owner: 1, selected: 0, choices: [0, 1, 2] }, false, 0.2],
  ])("selects Next for row %d (actions %j)", (selected, actions, nextSelected, opacity) => {
    const view = rotationView(entries(4), selected, 0, actions, mapName);
    expect([view.nextSelected, view.nextOpacity]).toEqual([nextSelected, opacity]);
  });

  it("opens the actions menu above an owner on slot 5 and hides the rows it covers", () => {
    const view = rotationView(entries(12), 0, 2, { owner: 7, selected: 1, choices: [0, 1, 2] }, mapName);
    expect(view.menu).toMatchObject({ top: 214, above: true, height: 120 });
    expect(shown(view).map(([c]) => c)).toEqual([2, 3, 7, 8]);
    expect(view.rows.map((row) => row.current).indexOf(true)).toBe(7);
    expect(view.menu!.items.map((item) => item.selected)).toEqual([false, true, false]);
  });

  it("opens the actions menu below and drops an action not offered", () => {
    const view = rotationView(entries(6), 0, 0, { owner: 1, selected: 2, choices: [0, 2] }, mapName);
    expect(view.menu).toMatchObject({ top: 214, above: false, height: 80 });
    expect(view.menu!.items).toEqual([
      { hidden: false, top: 0, selected: false },
      { hidden: true, top: 0, selected: false },
      { hidden: false, top: 40, selected: true },
    ]);
    expect(shown(view).map(([c]) => c)).toEqual([0, 1, 4, 5, 6]);
  });
});

describe("the table under a picker", () => {
  const frame = { selected: 3, scroll: 1 };
  const cells = (view: ReturnType<typeof dimView>) =>
    view.rows.flatMap((row, c) =>
      row.ruleHidden || row.mapHidden || row.optionHidden ? [[c, row.ruleHidden, row.mapHidden, row.optionHidden]] : [],
    );

  it("under the rule list hides the edited row's rule cell", () => {
    const view = dimView(testScreen({ layout: "rules" }), frame, true, null);
    expect(cells(view)).toEqual([[3, true, false, false]]);
    expect([view.rows[3]!.opacity, view.rows[2]!.opacity, view.nextOpacity]).toEqual([1, 0.15, 0.2]);
    expect([view.rule, view.map, view.option]).toEqual([null, null, null]);
  });

  it("under the map list shows the list's rule and hides the map cell", () => {
    const view = dimView(testScreen({ layout: "maps", rule: "Team Deathmatch" }), frame, true, null);
    expect(cells(view)).toEqual([[3, false, true, false]]);
    expect(view.rule).toBe("Team Deathmatch");
  });

  it.each([
    // frame, covered rows
    [{ selected: 3, scroll: 1 }, [4, 5, 6]],
    [{ selected: 8, scroll: 3 }, [5, 6, 7]],
  ])("under the map options %j covers the map and option cells of rows %j", (at, covered) => {
    const options = testScreen({ layout: "map-options", rule: "Deathmatch", mapId: 9, rows: [{}, {}, {}] });
    const view = dimView(options, at, false, "Glass Hollow");
    expect(cells(view)).toEqual(covered.map((c) => [c, false, true, true]));
    expect([view.frameRow, view.rule, view.map, view.option]).toEqual([at.selected, "Deathmatch", "Glass Hollow", ""]);
  });
});
