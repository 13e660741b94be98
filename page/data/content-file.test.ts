// The generated lobby content (page/data/content.json): that it is what its generator writes
// from content/, that its pool and references are well formed and that its screen graph is closed.
import { execFileSync, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
// @ts-expect-error: the generator is plain JavaScript without types.
import { restrictionBit } from "../../tools/content/check.mjs";

const root = resolve(import.meta.dirname, "../..");
const generator = resolve(root, "tools/content/generate.mjs");
const file = JSON.parse(readFileSync(resolve(import.meta.dirname, "content.json"), "utf8"));
const REFERENCE = /^@[0-9]+$/;

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
type Row = Record<string, Json> & { label: string; kind: string };
type Screen = Record<string, Json> & { layout: string; rows: Row[]; tabs?: string[] };
type ImageRef = { file: string; x: number; y: number; width: number; height: number };
type MapRecord = {
  id: number;
  name: string;
  preview?: ImageRef;
  floorplan?: { layers: string[]; grid: string; basement: boolean };
};

function resolveTree(value: Json): Json {
  if (typeof value === "string" && REFERENCE.test(value)) return file.pool[Number(value.slice(1))];
  if (Array.isArray(value)) return value.map(resolveTree);
  if (value && typeof value === "object")
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, resolveTree(v)]));
  return value;
}

function walk(value: Json, visit: (text: string) => void): void {
  if (typeof value === "string") visit(value);
  else if (Array.isArray(value)) value.forEach((v) => walk(v, visit));
  else if (value && typeof value === "object") Object.values(value).forEach((v) => walk(v, visit));
}

function canonical(value: Json): string {
  if (Array.isArray(value)) return `[${value.map(canonical).join(",")}]`;
  if (value && typeof value === "object") {
    return `{${Object.keys(value)
      .sort()
      .map((k) => `${JSON.stringify(k)}:${canonical(value[k]!)}`)
      .join(",")}}`;
  }
  return JSON.stringify(value);
}

const tree = resolveTree(file.tree) as { maps: Record<string, MapRecord>; screens: Record<string, Screen> };
const screens = tree.screens;
const maps = tree.maps;

// The generator runs in a child process; give it room on a loaded machine.
describe("content file", { timeout: 60_000 }, () => {
  it("is what its generator writes from content/", () => {
    expect(() => execFileSync(process.execPath, [generator, "--check"], { stdio: "pipe" })).not.toThrow();
  });

  it("carries the SHA-256 of its canonical rest as its version", () => {
    const { version, ...rest } = file;
    expect(Object.keys(file)).toEqual(["version", "pool", "tree", "iconLayers", "pageTexts", "forms"]);
    expect(version).toBe(createHash("sha256").update(canonical(rest)).digest("hex"));
  });

  it("resolves to exactly the tree the generator built before pooling", () => {
    const [check, derive] = ["check.mjs", "derive.mjs"].map((name) =>
      JSON.stringify(resolve(root, "tools/content", name)),
    );
    const script = `Promise.all([import(${check}), import(${derive})]).then(([c, d]) => process.stdout.write(JSON.stringify(d.buildContent(c.loadSources(${JSON.stringify(resolve(root, "content"))})).tree)))`;
    const unpooled = JSON.parse(
      execFileSync(process.execPath, ["--input-type=module", "-e", script], { encoding: "utf8", maxBuffer: 64 << 20 }),
    );
    expect(canonical(tree as unknown as Json)).toBe(canonical(unpooled));
  });

  it("keeps references out of the pool, in range in the tree, and pools only repeated values", () => {
    const uses = new Array<number>(file.pool.length).fill(0);
    walk(file.pool, (text) => expect(text).not.toMatch(REFERENCE));
    walk(file.tree, (text) => {
      if (!REFERENCE.test(text)) return;
      const index = Number(text.slice(1));
      expect(index).toBeLessThan(file.pool.length);
      uses[index]! += 1;
    });
    expect(uses.filter((n) => n < 2)).toEqual([]);
  });
});

describe("content graph", () => {
  const names = Object.keys(screens);

  it("names only existing screens in every link, details and tabs", () => {
    const dangling: string[] = [];
    for (const [name, screen] of Object.entries(screens)) {
      for (const target of screen.tabs ?? []) if (!screens[target]) dangling.push(`${name}.tabs → ${target}`);
      screen.rows.forEach((row, i) => {
        for (const key of ["link", "details"] as const) {
          const target = row[key];
          if (target !== undefined && !(typeof target === "string" && screens[target]))
            dangling.push(`${name}.rows[${i}].${key} → ${target}`);
        }
        if (row.kind === "link" && row.link === undefined)
          dangling.push(`${name}.rows[${i}] is a link without a target`);
      });
    }
    expect(dangling).toEqual([]);
  });

  it("uses only the layouts of its forms, each of them", () => {
    expect(new Set(names.map((n) => screens[n]!.layout))).toEqual(new Set(file.forms.layouts));
  });

  it("resolves every map id of screens and rows", () => {
    const missing: string[] = [];
    for (const [name, screen] of Object.entries(screens)) {
      if (screen.mapId !== undefined && !maps[String(screen.mapId)]) missing.push(name);
      screen.rows.forEach((row, i) => {
        if (row.mapId !== undefined && !maps[String(row.mapId)]) missing.push(`${name}.rows[${i}]`);
      });
    }
    expect(missing).toEqual([]);
    for (const screen of Object.values(screens))
      if (screen.layout === "map-layout") expect(maps[String(screen.mapId)]!.floorplan).toBeDefined();
  });

  it.each([
    ["rules", "rules"],
    ["actions", "actions"],
    ["common-readonly", "common"],
  ])("has the screen %s with layout %s", (name, layout) => {
    expect(screens[name]?.layout).toBe(layout);
  });

  it("has the rule screens for the twelve rules, 0 Deathmatch and 1 Team Deathmatch", () => {
    const ids = screens["rules"]!.rows.map((row) => Number(String(row.link).replace("maps-", "")));
    expect(ids).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 15, 16]);
    expect(screens["rules"]!.rows.slice(0, 2).map((row) => row.label)).toEqual(["Deathmatch", "Team Deathmatch"]);
    for (const id of ids) {
      for (const prefix of ["rule-", "settings-", "maps-"]) expect(screens[`${prefix}${id}`]).toBeDefined();
      for (const row of screens[`maps-${id}`]!.rows) {
        expect(screens[`options-${id}-${row.mapId}`]?.layout).toBe("map-options");
        expect(screens[`preview-${id}-${row.mapId}`]?.layout).toBe("preview");
      }
    }
  });

  it("has twenty maps, fifteen of them with dimensions, a preview and a floor plan of one to three layers", () => {
    const all = Object.values(maps);
    const full = all.filter((map) => map.floorplan);
    expect(all).toHaveLength(20);
    expect(full).toHaveLength(15);
    for (const map of full) {
      expect(map.preview).toMatchObject({ width: 288, height: 152 });
      expect(map.floorplan!.layers.length).toBeGreaterThanOrEqual(1);
      expect(map.floorplan!.layers.length).toBeLessThanOrEqual(3);
      map.floorplan!.layers.forEach((_, level) => expect(screens[`layout-${map.id}-${level}`]?.floor).toBe(level));
    }
    for (const map of all.filter((m) => !m.floorplan))
      expect(Object.keys(map).sort()).toEqual(["description", "id", "name", "source"]);
  });
});

describe("weapon restriction bits", () => {
  // The generator's rule with content/forms.json's numbers: w1–w95 from bit 0, i0–i95 from bit
  // 96, never the switch's bit 0.
  it.each([
    ["w3", 3],
    ["w41", 41],
    ["w95", 95],
    ["w96", null],
    ["w0", null],
    ["i22", 118],
    ["i0", 96],
    ["i95", 191],
    ["i96", null],
    ["x3", null],
    ["w", null],
    ["w-1", null],
    ["w3-0", null],
    ["", null],
  ])("gives %s bit %s", (id, bit) => {
    expect(restrictionBit(id, file.forms.restrictions)).toBe(bit);
  });

  it("writes every weapon row with its weapon's bit, a bit of its own", () => {
    const bits = new Map<string, Json>();
    for (const screen of Object.values(screens).filter((s) => s.layout === "weapons")) {
      for (const row of screen.rows.filter((r) => r.details !== undefined)) {
        const id = /^weapon-info-([a-z][0-9]+)-0$/.exec(String(row.details))![1]!;
        expect(row.restrictionBit, id).toBe(restrictionBit(id, file.forms.restrictions));
        bits.set(id, row.restrictionBit!);
      }
    }
    const authored = JSON.parse(readFileSync(resolve(root, "content/weapons.json"), "utf8")).weapons;
    expect(bits.size).toBe(authored.length);
    expect(new Set(bits.values()).size).toBe(bits.size);
  });
});

// Width and height from a PNG's header.
function pngSize(path: string): [number, number] {
  const bytes = readFileSync(path);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

describe("content images", () => {
  // The page serves page/game as "/game/" (page/public/game links to it).
  const game = resolve(import.meta.dirname, "../game");
  const imageRefs: [string, ImageRef][] = [];
  for (const map of Object.values(maps)) if (map.preview) imageRefs.push([`maps.${map.id}.preview`, map.preview]);
  for (const [name, screen] of Object.entries(screens)) {
    screen.rows.forEach((row, i) => {
      if (row.icon) imageRefs.push([`${name}.rows[${i}].icon`, row.icon as unknown as ImageRef]);
    });
  }

  it("names only image files that exist, with rectangles inside them", () => {
    expect(imageRefs.length).toBeGreaterThan(0);
    const wrong = imageRefs.filter(([, ref]) => {
      const path = join(game, ref.file);
      if (!existsSync(path)) return true;
      const [width, height] = pngSize(path);
      return ref.x < 0 || ref.y < 0 || ref.x + ref.width > width || ref.y + ref.height > height;
    });
    expect(wrong.map(([where, ref]) => `${where}: ${ref.file}`)).toEqual([]);
  });

  it("has every floor plan layer and grid", () => {
    const files = Object.values(maps).flatMap((map) =>
      map.floorplan ? [...map.floorplan.layers, map.floorplan.grid] : [],
    );
    expect(files.filter((f) => !existsSync(join(game, f)))).toEqual([]);
  });

  it("has every icon layer file, 32 x 32", () => {
    const layers: { file: string }[] = [
      ...file.iconLayers.conditions.flatMap((c: { layers: { file: string }[] }) => c.layers),
      ...file.iconLayers.key,
      ...file.iconLayers.options.flat(),
    ];
    expect(layers).toHaveLength(5 * 3 + 1 + 2);
    for (const layer of layers) expect(pngSize(join(game, layer.file))).toEqual([32, 32]);
  });

  it("is what the art generator draws", () => {
    const generator = resolve(root, "tools/art/generate.mjs");
    const run = spawnSync(process.execPath, [generator, "--check"], { encoding: "utf8" });
    expect(run.stderr).toBe("");
    expect(run.status).toBe(0);
  }, 480_000);
});

describe("content generator", { timeout: 60_000 }, () => {
  const scratch = mkdtempSync(join(tmpdir(), "content-"));
  afterAll(() => rmSync(scratch, { recursive: true, force: true }));

  // Each case plants a fault in one authoring file: a text that looks like a pool reference, or
  // a record that lacks a key or has one of the wrong type.
  it.each([
    ["maps", "content/maps.json: maps[0].name", (d: any) => void (d.maps[0].name = "@12")],
    ["weapons", "content/weapons.json: weapons[1].pages[1]", (d: any) => void (d.weapons[1].pages[1] = "@0")],
    ["texts", "content/texts.json: pageTexts.common[4].label", (d: any) => void (d.pageTexts.common[4].label = "@4")],
    ["rules", "content/rules.json: rules[3].fields: expected a list", (d: any) => void delete d.rules[3].fields],
    [
      "weapons",
      "content/weapons.json: weapons[5].pages: expected one or more texts",
      (d: any) => void (d.weapons[5].pages = []),
    ],
    ["maps", "content/maps.json: maps[2].levels: expected a number", (d: any) => void (d.maps[2].levels = "2")],
    ["forms", "content/forms.json: rotation: one to", (d: any) => void (d.rotation.visible = d.rotation.games + 1)],
    [
      "forms",
      "content/forms.json: editor.shifted: the character keys fill rows of 10",
      (d: any) => void (d.editor.shifted += "x"),
    ],
    ["forms", "content/forms.json: editor.wide: wide keys fill one row", (d: any) => void d.editor.wide.pop()],
    [
      "forms",
      "content/forms.json: editor.fields[1].maxLength: expected a number",
      (d: any) => void delete d.editor.fields[1].maxLength,
    ],
    ["forms", "content/forms.json: weapons.columns: at least one column", (d: any) => void (d.weapons.columns = 0)],
    ["forms", 'content/forms.json: room.rows: each of "name", "password"', (d: any) => void d.room.rows.pop()],
    ["forms", 'settings.rows: each of "common", "tdm", "apply" once', (d: any) => void (d.settings.rows[1] = "common")],
    [
      "forms",
      'content/forms.json: tdm.rows: after the value rows, each of "common", "apply" once',
      (d: any) => void d.tdm.rows.splice(1, 0, d.tdm.rows.splice(3, 1)[0]),
    ],
    [
      "forms",
      'content/forms.json: tdm.rows: one "tdm.<member>" row for each of the 3 fields of rule 1',
      (d: any) => void d.tdm.rows.splice(2, 1),
    ],
    [
      "forms",
      'content/forms.json: editor.fields[2].name: "remark" is no row of the room',
      (d: any) => void (d.editor.fields[2].name = "remark"),
    ],
    ["forms", 'unknown layout "weapon-info"', (d: any) => void d.layouts.pop()],
    ["forms", "weapon w30: no restriction bit stands for it", (d: any) => void (d.restrictions.perKind = 30)],
  ])("refuses a fault in %s: %s", (kind, path, plant) => {
    const dir = join(scratch, `${kind}-${path.length}`);
    cpSync(resolve(root, "content"), dir, { recursive: true });
    const source = join(dir, `${kind}.json`);
    const data = JSON.parse(readFileSync(source, "utf8"));
    plant(data);
    writeFileSync(source, JSON.stringify(data));
    const out = join(dir, "out.json");
    const run = spawnSync(process.execPath, [generator, "--content", dir, "--out", out], { encoding: "utf8" });
    expect(run.status).not.toBe(0);
    expect(run.stderr).toContain(path);
    expect(existsSync(out)).toBe(false);
  });
});
