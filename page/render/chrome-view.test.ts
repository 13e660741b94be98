import { describe, expect, it } from "vitest";
import { menuState } from "../client/testing";
import type { SessionState } from "../client/types";
import { testScreen } from "../data/testing";
import { catalogDescription, chromeView, rotationDescription } from "./chrome-view";

const state = menuState;

const maps = testScreen({
  layout: "maps",
  description: "Choose a map.",
  rows: [
    { label: "Quarry", description: "A pit.", kind: "link", details: "layout-1-0" },
    { label: "Harbour", description: "", kind: "link" },
  ],
});
const rules = testScreen({
  title: "RULES & MAPS",
  layout: "rules",
  description: "Choose a rule.",
  rows: [
    { label: "Deathmatch", description: "Everyone alone.", kind: "link", link: "maps-0" },
    { label: "Team Deathmatch", description: "Two teams.", kind: "link", link: "maps-1" },
  ],
});
const weapons = testScreen({ layout: "weapons", description: "Lock weapons.", rows: [{ label: "Rifle" }] });
const editor = { field: 0, text: "", start: 0, end: 0, revision: 1, key: 0, keys: [] };

describe("chrome view", () => {
  it.each([
    ["room", state({ page: "room" }), null, "CREATE GAME"],
    ["rotation", state({ page: "rotation" }), null, "RULES & MAPS"],
    ["common", state({ page: "common" }), null, "COMMON SETTINGS"],
    ["tdm", state({ page: "tdm" }), null, "RULE SETTINGS"],
    ["an unknown page", state({ page: { unknown: "elsewhere" } }), null, "RULE SETTINGS"],
    ["a catalog screen with a title", state({ page: "catalog/rules" }), rules, "RULES & MAPS"],
    ["a catalog screen without one", state({ page: "catalog/maps-1" }), maps, "RULE SETTINGS"],
  ])("titles %s", (_, s, screen, title) => {
    expect(chromeView(s, screen).title).toBe(title);
  });

  it.each([
    ["room, row 0", state({ page: "room", selected: 0 }), null, true, "More Details "],
    ["room, row 1", state({ page: "room", selected: 1 }), null, false, "More Details "],
    ["room, editor open", state({ page: "room", selected: 0, editor }), null, false, "More Details "],
    ["a map row with a layout", state({ page: "catalog/maps-1", selected: 0 }), maps, true, "View Map layout "],
    ["a map row without one", state({ page: "catalog/maps-1", selected: 1 }), maps, false, "More Details "],
    [
      "a weapon row with details",
      state({ page: "catalog/weapons-0" }),
      testScreen({ layout: "weapons", rows: [{ label: "Rifle", details: "weapon-info-w1-0" }] }),
      true,
      "More Details ",
    ],
  ])("More Details on %s", (_, s, screen, visible, text) => {
    const view = chromeView(s, screen);
    expect([view.moreDetailsVisible, view.moreDetailsText]).toEqual([visible, text]);
  });

  it.each([
    ["nothing open", {}, false, null, false],
    ["details 5", { details: 5 }, true, "5", true],
    ["details text", { details: "Hold to lock." }, true, "Hold to lock.", true],
    ["details null", { details: null }, false, null, false],
    ["details false", { details: false }, true, "false", true],
    ["the editor", { editor }, true, null, false],
  ] as const)("with %s the menu inert is %s", (_, fields, menuInert, tips, moreInert) => {
    const view = chromeView(state(fields as Partial<SessionState>), null);
    expect([view.menuInert, view.tips, view.moreDetailsInert]).toEqual([menuInert, tips, moreInert]);
  });

  it.each([
    ["a rules list with a rotation frame", "rules", { selected: 1, scroll: 0 }, true],
    ["a maps list with a rotation frame", "maps", { selected: 1, scroll: 0 }, true],
    ["a maps list without one", "maps", null, false],
    ["map options with a rotation frame", "map-options", { selected: 1, scroll: 0 }, false],
  ])("picker mode for %s", (_, layout, frame, picker) => {
    expect(chromeView(state({ page: "catalog/rules", rotation_frame: frame }), testScreen({ layout })).picker).toBe(
      picker,
    );
  });

  it("highlights the underlying row under an overlay", () => {
    const underlay = { page: "catalog/maps-1", scroll: 0, selected: 4 };
    const overlay = testScreen({ layout: "map-layout" });
    expect(chromeView(state({ selected: 1, underlay }), overlay).highlighted).toBe(4);
    expect(chromeView(state({ selected: 1, underlay }), maps).highlighted).toBe(1);
  });
});

describe("catalog description", () => {
  it.each([
    ["a row's own description", state({ page: "catalog/maps-2", selected: 0 }), maps, "A pit.\nNOT IMPLEMENTED"],
    [
      "the screen's when the row has none",
      state({ page: "catalog/maps-2", selected: 1 }),
      maps,
      "Choose a map.\nNOT IMPLEMENTED",
    ],
    ["the implemented map list", state({ page: "catalog/maps-1", selected: 0 }), maps, "A pit."],
    ["editable map options", state({ page: "catalog/options-1-3", map_option_editable: true }), maps, "A pit."],
    ["weapons", state({ page: "catalog/weapons-0" }), weapons, "Lock weapons."],
    ["the rule leading to maps-1", state({ page: "catalog/rules", selected: 1 }), rules, "Two teams."],
    ["another rule", state({ page: "catalog/rules", selected: 0 }), rules, "Everyone alone.\nNOT IMPLEMENTED"],
  ])("uses %s", (_, s, screen, text) => {
    expect(catalogDescription(s, screen)).toBe(text);
  });

  it("over the rotation table names the Next row or the actions", () => {
    const actions = testScreen({ layout: "actions", description: "Edit, add or delete a game." });
    expect(rotationDescription(state({ page: "rotation", selected: 15 }), actions)).toBe("Proceed to rule settings.");
    expect(rotationDescription(state({ page: "rotation", selected: 3 }), actions)).toBe("Edit, add or delete a game.");
    expect(rotationDescription(state({ page: "catalog/actions", selected: 15 }), actions)).toBe(
      "Edit, add or delete a game.",
    );
    expect(rotationDescription(state({ page: "rotation", selected: 3 }), null)).toBe("");
  });
});
