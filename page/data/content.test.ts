import { describe, expect, it } from "vitest";
import { createContent, resolvePooled, type PooledContent } from "./content";

// A pooled file in the generated form: rows, a row list, a layout name and texts stored once.
const FILE: PooledContent = {
  version: "5e1f",
  pool: [
    "Pick the rule of the game.", // 0
    { label: "Knife Fight", description: "@0 is not resolved again", kind: "link", link: "maps-0" }, // 1
    "rules", // 2
    [{ label: "Cinder Yard", description: "Ash and rail.", kind: "link", link: "options-0-3", mapId: 3 }], // 3
  ],
  tree: {
    maps: {
      "3": { id: 3, name: "Cinder Yard", dimensions: ["012", "140", "096"] },
      "7": { id: 7, name: "Glass Hollow" },
    },
    screens: {
      rules: { title: "RULES & MAPS", heading: "", layout: "@2", description: "@0", rows: ["@1", "@9"], visible: 7 },
      "maps-0": {
        title: "RULES & MAPS",
        heading: "",
        layout: "maps",
        description: "",
        rows: "@3",
        visible: 7,
        rule: "@404",
      },
      actions: {
        title: "RULES & MAPS",
        heading: "",
        layout: "actions",
        description: "Edit, add or delete a game.",
        rows: [],
        visible: 7,
      },
    },
    source: { messages: "ab", reference: "doc", weaponEvidence: "label" },
  },
  iconLayers: { conditions: [], key: [], options: [] },
  pageTexts: {
    settingsRows: { common: { label: "Common Settings", description: "View common settings for all rules." } },
  },
  forms: {},
};

describe("resolving the pooled tree", () => {
  it.each<[string, unknown, unknown]>([
    ["a whole row from one reference", ["@1"], [FILE.pool[1]]],
    ["a reference as a key's value", { layout: "@2" }, { layout: "rules" }],
    ["a row list from one reference", { rows: "@3" }, { rows: FILE.pool[3] }],
    ["a reference beyond the pool drops its key", { rule: "@4", heading: "x" }, { heading: "x" }],
    ["a reference beyond the pool leaves its element's place empty", ["@77", "@1"], [null, FILE.pool[1]]],
    ["texts that only look like references stay texts", ["@", "@x1", "a@1", "@1 ", 1], ["@", "@x1", "a@1", "@1 ", 1]],
    ["scalars stay", [true, null, 2.5], [true, null, 2.5]],
  ])("%s", (_name, value, resolved) => {
    expect(resolvePooled(FILE.pool, value)).toEqual(resolved);
  });

  it("takes pool entries as stored and builds a new tree", () => {
    const tree = { rows: ["@1"] };
    const resolved = resolvePooled(FILE.pool, tree) as { rows: { description: string }[] };
    expect(resolved.rows[0]!.description).toBe("@0 is not resolved again");
    expect(tree.rows).toEqual(["@1"]);
  });
});

describe("content lookups", () => {
  const content = createContent(FILE);

  it.each<[string, string | null]>([
    ["catalog/rules", "rules"],
    ["catalog/maps-0", "maps"],
    ["catalog/actions", "actions"],
    ["rules", null],
    ["rotation", null],
    ["room", null],
    ["catalog/", null],
    ["catalog/maps-9", null],
    ["catalog/toString", null],
    ["catalog/__proto__", null],
  ])("screenForPage(%j)", (page, layout) => {
    expect(content.screenForPage(page)?.layout ?? null).toBe(layout);
  });

  it("resolves screens once, at load", () => {
    const rules = content.screenForPage("catalog/rules")!;
    expect(rules.description).toBe("Pick the rule of the game.");
    // "@9" is beyond the pool: its row stays, empty, in its place.
    expect(rules.rows.map((row) => row?.label ?? null)).toEqual(["Knife Fight", null]);
    const maps = content.screenForPage("catalog/maps-0")!;
    expect(maps.rows[0]!.mapId).toBe(3);
    expect("rule" in maps).toBe(false);
    expect(content.screenForPage("catalog/rules")).toBe(rules);
  });

  it.each<[number | string, string | null]>([
    [3, "Cinder Yard"],
    ["3", "Cinder Yard"],
    [7, "Glass Hollow"],
    [16, null],
    ["16", null],
    ["constructor", null],
  ])("mapById(%j)", (id, name) => {
    expect(content.mapById(id)?.name ?? null).toBe(name);
  });

  it("gives the actions description and the page texts", () => {
    expect(content.actionsDescription).toBe("Edit, add or delete a game.");
    expect(content.pageTexts.settingsRows.common.description).toBe("View common settings for all rules.");
    expect(content.version).toBe("5e1f");
    expect(createContent({ ...FILE, tree: {} }).actionsDescription).toBe("");
  });
});
