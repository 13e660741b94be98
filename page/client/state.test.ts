import { describe, expect, it } from "vitest";
import { createRenderStore } from "./render-hooks";
import { createStateModel } from "./state";
import { RecordingScreen, sessionResponse } from "./testing";
import type { ScreenRecord } from "../data/content";
import { testScreen } from "../data/testing";
import type { PageName, RotationEntry, SessionResponse } from "./types";

const NOW = 2_000_000;

const RULES = testScreen({
  layout: "rules",
  rows: [{ link: "maps-0" }, { link: "maps-1" }, { link: "maps-2" }, {}],
});
const MAPS = testScreen({
  layout: "maps",
  rows: [{ mapId: 7 }, { mapId: 2 }, { mapId: 9 }, { mapId: 2 }],
});
const OPTIONS = testScreen({ layout: "map-options", visible: 4, rows: [{}, {}, {}] });
const ACTIONS = testScreen({ layout: "actions", rows: [{}, {}, {}] });
const CATALOG: Record<string, ScreenRecord> = {
  "catalog/rules": RULES,
  "catalog/maps-1": MAPS,
  "catalog/options-1-9": OPTIONS,
  "catalog/actions": ACTIONS,
};

function setup() {
  const screen = new RecordingScreen();
  const hooks = createRenderStore((page) => CATALOG[page] ?? null, 0);
  const model = createStateModel({ screen, hooks, now: () => NOW });
  let connected = 0;
  const apply = (response: unknown) => model.apply(response, () => (connected += 1));
  return { screen, values: hooks.values, model, apply, connected: () => connected };
}

const rotation = [
  { rule: 0, map: 3, vossel: false },
  { rule: 1, map: 9, vossel: true },
];

describe("applying a session response", () => {
  it("sets the clock on every response and redraws only for a changed revision", () => {
    const t = setup();
    t.apply(sessionResponse({ revision: "r1", context: "a", server_time: NOW + 250, epoch: 40 }));
    t.apply(sessionResponse({ revision: "r1", context: "b", server_time: NOW - 75, epoch: 41 }));
    expect(t.screen.renders()).toEqual(["r1"]);
    expect(t.model.state?.context).toBe("b");
    expect(t.model.offset).toBe(-75);
    expect([t.values.sceneEpoch, t.values.sceneOffset]).toEqual([41, -75]);
    expect(t.connected()).toBe(2);
    t.apply(sessionResponse({ revision: "r2" }));
    expect(t.screen.renders()).toEqual(["r1", "r2"]);
  });

  it("redraws the same revision again after a render that threw", () => {
    const t = setup();
    let failures = 1;
    const record = t.screen.mainRender.bind(t.screen);
    t.screen.mainRender = (state) => {
      record(state);
      if (failures-- > 0) throw new Error("a builder failed");
    };
    expect(() => t.apply(sessionResponse({ revision: "r1" }))).toThrow("a builder failed");
    t.apply(sessionResponse({ revision: "r1" }));
    t.apply(sessionResponse({ revision: "r1" }));
    expect(t.screen.renders()).toEqual(["r1", "r1"]);
  });

  it("throws for a response without menu or host before touching anything", () => {
    for (const bad of [null, [], {}, { menu: {} }, { host: {} }, { menu: [], host: {} }]) {
      const t = setup();
      expect(() => t.apply(bad)).toThrow();
      expect([t.connected(), t.screen.log.length, t.model.state]).toEqual([0, 0, null]);
    }
  });

  it.each<[string, SessionResponse, string | null]>([
    ["error wins over notice", sessionResponse({ notice: "x" }, { applied_revision: "b0" }, "Host busy"), "Host busy"],
    ["empty error hides a due notice", sessionResponse({ notice: "x" }, { applied_revision: "b0" }, ""), ""],
    ["null error lets the notice show", sessionResponse({ notice: "x" }, { applied_revision: "b0" }, null), "x"],
    [
      "notice shows while revisions differ",
      sessionResponse({ notice: "x", base_revision: 3 }, { applied_revision: "3" }),
      "x",
    ],
    [
      "notice hides once they are equal",
      sessionResponse({ notice: "x", base_revision: 3 }, { applied_revision: 3 }),
      null,
    ],
    ["empty notice shows nothing", sessionResponse({ notice: "" }, { applied_revision: "b0" }), null],
    ["no notice shows nothing", sessionResponse({}, { applied_revision: "b0" }), null],
  ])("notice: %s", (_name, response, shown) => {
    const t = setup();
    t.apply(response);
    expect(t.screen.log.filter((entry) => entry[0] === "notice").at(-1)).toEqual(["notice", shown]);
  });

  it("updates notice and title on every response, without a redraw", () => {
    const t = setup();
    t.apply(sessionResponse({ notice: "x" }, { applied_revision: "b0", running: true }));
    t.apply(sessionResponse({ notice: "x" }, { applied_revision: "b1", running: false }));
    expect(t.screen.renders()).toEqual([1]);
    expect(t.screen.notice).toBeNull();
    expect(t.screen.title).toBe("yrn · host stopped");
  });
});

describe("motions and scene cue", () => {
  it("gives the rules picker its motion, marked row and illustration", () => {
    const t = setup();
    t.apply(
      sessionResponse({
        page: "catalog/rules",
        selected: 2,
        previous_selection: 1,
        selection_direction: 1,
        selection_epoch: 900,
        epoch: 100,
        server_time: NOW + 30,
        rotation,
        rotation_frame: { selected: 1, scroll: 0 },
        underlay: { page: "rotation", scroll: 0, selected: 1 },
      }),
    );
    expect(t.values.picker).toEqual({
      selected: 2,
      previous: 1,
      direction: 1,
      count: 4,
      anchor: 1,
      marked: 1,
      map: false,
      epoch: 900,
      offset: 30,
    });
    expect(t.values.option).toBeNull();
    expect(t.values.cue).toEqual({
      page: "rotation",
      index: 1,
      lines: 1,
      epoch: 900,
      scroll: 0,
      rotationIndex: 1,
      rotationScroll: 0,
      actionCount: 2,
      illustration: 2,
    });
  });

  it.each<[string, PageName, { selected: number; scroll: number }, RotationEntry[], number, number, number]>([
    // [case, page, rotation frame, rotation, selected, picker.marked, cue.illustration]
    ["rules, entry present", "catalog/rules", { selected: 0, scroll: 0 }, rotation, 0, 0, 0],
    ["rules, entry missing: rule 0", "catalog/rules", { selected: 5, scroll: 3 }, rotation, 1, 0, 1],
    ["rules, selected row without link", "catalog/rules", { selected: 1, scroll: 0 }, rotation, 3, 1, -1],
    ["maps, entry's map", "catalog/maps-1", { selected: 1, scroll: 0 }, rotation, 0, 2, -1],
    ["maps, entry missing: map 2", "catalog/maps-1", { selected: 4, scroll: 0 }, rotation, 0, 1, -1],
    ["maps, no row matches", "catalog/maps-1", { selected: 0, scroll: 0 }, rotation, 0, 0, -1],
  ])("picker %s", (_name, page, frame, entries, selected, marked, illustration) => {
    const t = setup();
    t.apply(sessionResponse({ page, rotation_frame: frame, rotation: entries, selected }));
    expect(t.values.picker?.marked).toBe(marked);
    expect(t.values.picker?.map).toBe(page === "catalog/maps-1");
    expect(t.values.cue?.illustration).toBe(illustration);
    expect(t.values.cue?.index).toBe(frame.selected);
  });

  it("sets the option motion over map options and clears both motions elsewhere", () => {
    const t = setup();
    t.apply(
      sessionResponse({
        page: "catalog/options-1-9",
        selected: 1,
        scroll: 0,
        epoch: 77,
        server_time: NOW,
        rotation_frame: { selected: 6, scroll: 2 },
      }),
    );
    expect(t.values.option).toEqual({ anchor: 4, count: 3, selected: 1, scroll: 0, epoch: 77, offset: 0 });
    expect(t.values.picker).toBeNull();
    expect(t.values.cue).toMatchObject({ page: "rotation", index: 6, scroll: 2 });

    // A rules list without a rotation frame is not a picker.
    t.apply(sessionResponse({ revision: 2, page: "catalog/rules", selected: 3, scroll: 1 }));
    expect([t.values.picker, t.values.option]).toEqual([null, null]);
    expect(t.values.cue).toMatchObject({ page: "catalog/rules", index: 3, scroll: 1, illustration: -1 });
  });

  it.each([
    [[0, 2], 2, 1, 2],
    [[0, 1, 2], 0, 0, 3],
    [[0, 1], 2, -1, 2],
    [undefined, 1, -1, 2],
  ])("on catalog/actions with choices %j and selected %i the cue index is %i", (choices, selected, index, count) => {
    const t = setup();
    t.apply(sessionResponse({ page: "catalog/actions", choices, selected }));
    expect(t.values.cue).toMatchObject({ page: "catalog/actions", index, actionCount: count });
  });

  it("changes the cue only with the revision, and counts the comment's lines after the render", () => {
    const t = setup();
    t.screen.lines = 3;
    t.apply(sessionResponse({ selected: 3 }));
    expect(t.values.cue).toMatchObject({ page: "room", index: 3, lines: 3, epoch: 1_000 });
    t.screen.lines = 1;
    t.apply(sessionResponse({ selected: 0 }));
    expect(t.values.cue).toMatchObject({ index: 3, lines: 3 });
  });
});
