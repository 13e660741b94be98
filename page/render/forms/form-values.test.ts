import { describe, expect, it } from "vitest";
import { pageTexts } from "../../data/builtin-content";
import { menuState } from "../../client/testing";
import type { CommonSettings, Draft, EditorState } from "../../client/types";
import {
  COMMON_THUMB_HEIGHT_PX,
  commonRowInitiallyDisabled,
  commonRowPlacement,
  commonRowValue,
  commonThumbTop,
  conditionName,
  editorLabel,
  editorMaxLength,
  keyClasses,
  keyView,
  ruleSummary,
  settingsDisabled,
  tdmRowValues,
} from "./form-values";

const draft = (fields: Partial<Draft> = {}): Draft => ({
  name: "",
  password_length: 0,
  condition: 0,
  comment: "",
  ...fields,
});
const withCommon = (common: CommonSettings | null, fields: Partial<Draft> = {}): Draft => draft({ common, ...fields });
const FULL: CommonSettings = {
  max_characters: 16,
  friendly_fire: true,
  lock_on: false,
  enemy_nametags: true,
  silent_mode: false,
  auto_assign_teams: true,
  switch_positions: false,
  team_kill_limit: 0,
  idle_minutes: 10,
  weapon_mask: [1, 0, 4],
};

describe("common rows", () => {
  it.each<[string, number, Draft, string, boolean]>([
    ["players", 1, withCommon(FULL), "16 Players", false],
    ["players absent", 1, withCommon({}), "— Players", true],
    ["briefing", 2, withCommon(null, { briefing_minutes: 5 }), "5min.", false],
    ["briefing absent", 2, draft(), "—min.", false],
    ["switch on", 4, withCommon(FULL), "Enable", false],
    ["switch off", 5, withCommon(FULL), "Disable", false],
    ["switch null", 9, withCommon({ enemy_nametags: null }), "—", true],
    ["switch absent", 12, withCommon({ friendly_fire: true }), "—", true],
    ["team kills off", 17, withCommon(FULL), "Disable", false],
    ["team kills", 17, withCommon({ team_kill_limit: 3 }), "3 ", false],
    ["team kills absent", 17, withCommon({}), "—", true],
    ["idle", 18, withCommon(FULL), "10min.", false],
    ["idle off", 18, withCommon({ idle_minutes: 0 }), "Disable", false],
    ["restriction on", 19, withCommon(FULL), "Enable", false],
    ["restriction off", 19, withCommon({ weapon_mask: [0, 255] }), "Disable", false],
    ["restriction bit 0 only", 19, withCommon({ weapon_mask: [254] }), "Disable", false],
    ["restriction empty mask", 19, withCommon({ weapon_mask: [] }), "Disable", false],
    ["restriction absent", 19, withCommon({}), "—", true],
    ["weapons link, restriction on", 20, withCommon({ weapon_mask: [1] }), "", false],
    ["weapons link, restriction off", 20, withCommon({ weapon_mask: [0] }), "", true],
    ["weapons link, no mask", 20, withCommon({}), "", true],
    ["weapons link, no common settings", 20, draft(), "", false],
    ["placeholder", 0, withCommon(FULL), "—", true],
    ["placeholder", 16, withCommon(FULL), "—", true],
  ])("%s (row %d)", (_, index, value, text, disabled) => {
    expect(commonRowValue(index, value)).toEqual({ value: text, disabled });
  });

  it("disables every row but the briefing time and the weapons link without common settings", () => {
    const enabled = (d: Draft) => Array.from({ length: 21 }, (_, m) => m).filter((m) => !commonRowValue(m, d).disabled);
    expect(enabled(draft())).toEqual([2, 20]);
    expect(enabled(withCommon(FULL))).toEqual([1, 2, 4, 5, 9, 10, 11, 12, 17, 18, 19, 20]);
  });

  it("enables the switch rows at first only with common settings", () => {
    const initially = (d: Draft) =>
      Array.from({ length: 21 }, (_, m) => m).filter((m) => !commonRowInitiallyDisabled(m, d));
    expect(initially(draft())).toEqual([2, 20]);
    expect(initially(withCommon({}))).toEqual([2, 4, 5, 9, 10, 11, 12, 20]);
  });

  it("shows rows 5 to 13 at scroll 5, row 5 at the list's top, the thumb at 77.619", () => {
    const shown = Array.from({ length: 21 }, (_, m) => [m, commonRowPlacement(m, 5)] as const).filter(
      ([, p]) => !p.hidden,
    );
    expect(shown.map(([m, p]) => [m, p.top])).toEqual([
      [5, 0],
      [6, 34],
      [7, 68],
      [8, 102],
      [9, 136],
      [10, 170],
      [11, 204],
      [12, 238],
      [13, 272],
    ]);
    expect(commonThumbTop(5)).toBeCloseTo(77.619, 3);
    expect(COMMON_THUMB_HEIGHT_PX).toBeCloseTo(139.714, 3);
  });
});

describe("room, settings and Team Deathmatch values", () => {
  it.each([
    [3, "Everyone Welcome"],
    [0, "Casual"],
    [4, "Other"],
    [5, ""],
    [-1, ""],
  ])("condition %d reads %j", (condition, name) => {
    expect(conditionName(condition)).toBe(name);
  });

  it("writes each Team Deathmatch value directly followed by its unit", () => {
    const units = ["min.", "times", "tickets"];
    expect(tdmRowValues(draft({ tdm: { minutes: 10, rounds: 3, tickets: 250 } }), units)).toEqual([
      "10min.",
      "3times",
      "250tickets",
    ]);
    expect(tdmRowValues(draft({ tdm: null }), units)).toBeNull();
  });

  it.each<[string, Parameters<typeof menuState>[0], { selected: boolean; values: string[] }]>([
    [
      "on tdm",
      { page: "tdm", selected: 0, draft: draft({ tdm: { minutes: 10, rounds: 3, tickets: 250 } }) },
      { selected: true, values: ["10", "3", "250"] },
    ],
    [
      "rule row selected",
      { page: "settings", selected: 1, draft: draft({ tdm: { minutes: 0, rounds: 1, tickets: 2 } }) },
      { selected: true, values: ["0", "1", "2"] },
    ],
    [
      "another row, no tdm",
      { page: "settings", selected: 0, draft: draft() },
      { selected: false, values: ["—", "—", "—"] },
    ],
  ])("rule summary %s", (_, fields, view) => {
    expect(ruleSummary(menuState(fields))).toEqual(view);
  });

  it.each<[Partial<Draft>, { common: boolean; rule: boolean }]>([
    [
      { briefing_minutes: 5, tdm: { minutes: 1, rounds: 1, tickets: 1 } },
      { common: false, rule: false },
    ],
    [{ briefing_minutes: 0 }, { common: false, rule: true }],
    [
      { briefing_minutes: null, tdm: null },
      { common: true, rule: true },
    ],
  ])("settings rows for %j", (fields, disabled) => {
    expect(settingsDisabled(draft(fields))).toEqual(disabled);
  });
});

describe("editor", () => {
  const editor = (fields: Partial<EditorState>): EditorState => ({
    field: 0,
    text: "",
    start: 0,
    end: 0,
    revision: 1,
    key: 0,
    keys: [],
    ...fields,
  });

  it.each([
    [0, "Game Name", 16],
    [1, "Password Lock", 15],
    [2, "", 16],
    [3, "Comment", 127],
  ])("field %d is labelled %j with at most %d characters", (field, label, length) => {
    expect([editorLabel(editor({ field }), pageTexts.roomLabels), editorMaxLength(editor({ field }))]).toEqual([
      label,
      length,
    ]);
  });

  it("makes keys 40 to 44 wide, 42 and 43 editing, 40, 41 and 44 special", () => {
    const classes = Array.from({ length: 45 }, (_, i) => [i, keyClasses(i).join(" ")]).filter(([, c]) => c !== "");
    expect(classes).toEqual([
      [40, "wide special"],
      [41, "wide special"],
      [42, "wide editing"],
      [43, "wide editing"],
      [44, "wide special"],
    ]);
  });

  it("labels, enables and selects keys from the state; missing entries are empty and disabled", () => {
    const state = editor({
      key: 2,
      keys: [
        { label: "a", enabled: true },
        { label: "b", enabled: false },
        { label: "c", enabled: true },
      ],
    });
    expect([0, 1, 2, 44].map((i) => keyView(state, i))).toEqual([
      { label: "a", disabled: false, selected: false },
      { label: "b", disabled: true, selected: false },
      { label: "c", disabled: false, selected: true },
      { label: "", disabled: true, selected: false },
    ]);
  });
});
