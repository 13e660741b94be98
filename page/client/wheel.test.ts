import { describe, expect, it } from "vitest";
import { forms } from "../data/builtin-content";
import type { ScreenRecord } from "../data/content";
import { testScreen } from "../data/testing";
import { menuState } from "./testing";
import type { Action, EditorState, SessionState } from "./types";
import { wheelAction } from "./wheel";

const EDITOR: EditorState = { field: 0, text: "abc", start: 1, end: 2, revision: "e7", key: 0, keys: [] };

describe("wheel", () => {
  const screen = (layout: string, rows: number, visible: number): ScreenRecord =>
    testScreen({ layout, visible, rows: Array.from({ length: rows }, () => ({})) });
  const screens = {
    "catalog/weapons-0": screen("weapons", 37, 20),
    "catalog/maps-3": screen("maps", 12, 7),
    "catalog/rules": screen("rules", 5, 7),
    "catalog/common-readonly": screen("common", 21, 9),
  };
  const frame = { selected: 2, scroll: 0 };
  const entries = (count: number) => Array.from({ length: count }, () => ({ rule: 0, map: 1, vossel: false }));
  const historyRow = (number: number) => ({
    number,
    time: "2027-01-03T12:00:00Z",
    user: "yrn",
    console: null,
    result: "applied",
    error: null,
    restored_from: null,
    changes: [],
    first: false,
  });
  const historyOf = (count: number) => ({ entries: Array.from({ length: count }, (_, i) => historyRow(count - i)) });
  const entryOf = (lines: number) => ({
    ...historyRow(1),
    lines: Array.from({ length: lines }, () => ({ label: "x", value: "y", before: null, changed: false })),
  });

  it.each<[string, Partial<SessionState> | null, number, Action | null]>([
    ["common, at the limit", { page: "common", scroll: 12 }, 1, { action: "scroll", index: 12 }],
    ["common, up", { page: "common", scroll: 12 }, -3, { action: "scroll", index: 11 }],
    ["common, at the top", { page: "common", scroll: 0 }, -1, { action: "scroll", index: 0 }],
    ["weapons move by 5 up to 20", { page: "catalog/weapons-0", scroll: 15 }, 120, { action: "scroll", index: 20 }],
    ["weapons at the limit", { page: "catalog/weapons-0", scroll: 20 }, 1, { action: "scroll", index: 20 }],
    ["maps list", { page: "catalog/maps-3", scroll: 4 }, 1, { action: "scroll", index: 5 }],
    ["maps list at its limit", { page: "catalog/maps-3", scroll: 5 }, 1, { action: "scroll", index: 5 }],
    ["short list", { page: "catalog/rules", scroll: 0 }, 1, null],
    ["maps picker down", { page: "catalog/maps-3", rotation_frame: frame }, 1, { action: "down" }],
    ["rules picker up", { page: "catalog/rules", rotation_frame: frame }, -1, { action: "up" }],
    ["rotation of 15", { page: "rotation", scroll: 7, rotation: entries(15) }, 1, { action: "scroll", index: 8 }],
    [
      "rotation of 15 at its limit",
      { page: "rotation", scroll: 8, rotation: entries(15) },
      1,
      { action: "scroll", index: 8 },
    ],
    ["rotation of 9", { page: "rotation", scroll: 2, rotation: entries(9) }, 1, { action: "scroll", index: 3 }],
    ["rotation of 6", { page: "rotation", scroll: 0, rotation: entries(6) }, 1, null],
    ["room", { page: "room" }, 1, null],
    ["history of 12", { page: "history", scroll: 3, history: historyOf(12) }, 1, { action: "scroll", index: 4 }],
    [
      "history of 12 at its limit",
      { page: "history", scroll: 4, history: historyOf(12) },
      1,
      { action: "scroll", index: 4 },
    ],
    ["history that fits", { page: "history", history: historyOf(forms.history.visible) }, 1, null],
    ["an old host's history", { page: "history" }, 1, null],
    [
      "an entry's settings",
      { page: "history-entry", scroll: 0, history_entry: entryOf(30) },
      1,
      { action: "scroll", index: 1 },
    ],
    ["no delta", { page: "common", scroll: 3 }, 0, null],
    ["editor open", { page: "common", editor: EDITOR }, 1, null],
    ["details shown", { page: "common", details: 0 }, 1, null],
    ["details null", { page: "common", details: null }, 1, { action: "scroll", index: 1 }],
    ["no state", null, 1, null],
  ])("%s", (_name, fields, deltaY, action) => {
    const state = fields === null ? null : menuState({ scroll: 0, ...fields });
    const result = wheelAction(state, (page) => screens[page as keyof typeof screens] ?? null, deltaY);
    expect(result?.action ?? null).toEqual(action);
  });
});
