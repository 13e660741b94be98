#!/usr/bin/env node
// Builds the lobby content that page and host share from the authoring files in content/ and
// writes it in pooled form to page/data/content.json: values that occur more than once in the
// tree (texts, row lists, image records…) are stored once in a pool and the tree refers to them
// as "@" + index.
//
//   node tools/content/generate.mjs           write page/data/content.json
//   node tools/content/generate.mjs --check   exit 1 when the checked-in file is stale
//   --content DIR / --out FILE                read or write elsewhere (tests)
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { floorFiles, iconFile, iconHash, previewSheets, sha256, weaponIcons } from "./images.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

const LAYOUTS = [
  "rules", "actions", "common", "rule", "settings", "maps", "map-options", "preview", "map-layout", "weapons",
  "weapon-info",
];
const GRADE_COUNT = 6;
const PLACEHOLDER = "—";
const REFERENCE = /^@[0-9]+$/;

export class ContentError extends Error {}

export function loadSources(dir) {
  const read = (name) => {
    const path = resolve(dir, `${name}.json`);
    try {
      return JSON.parse(readFileSync(path, "utf8"));
    } catch (error) {
      throw new ContentError(`${path}: ${error.message}`);
    }
  };
  return { rules: read("rules"), maps: read("maps"), screens: read("screens"), weapons: read("weapons"), texts: read("texts") };
}

// The keys each authoring record must have, with their types ("?" marks an optional key), so a
// typo in content/ stops the generator with its place instead of a stack trace.
const SHAPES = {
  rule: { id: "number", name: "string", description: "string", settingsDescription: "string", maps: "array", fields: "array" },
  field: { label: "string", description: "string", limits: "object" },
  map: { id: "number", name: "string", description: "string", dimensions: "?array", levels: "?number", basement: "?boolean", options: "?boolean", art: "?object" },
  weapon: { id: "string", tab: "number", name: "string", summary: "string", pages: "array", grades: "?string", dp: "?boolean", dpOnly: "?boolean", art: "object" },
  tab: { heading: "string", description: "string" },
  commonRow: { id: "number", helpId: "number", label: "string", description: "string", limits: "?object" },
};

function typeOf(value) {
  return Array.isArray(value) ? "array" : value === null ? "null" : typeof value;
}

function checkShape(record, shape, path) {
  if (typeOf(record) !== "object") throw new ContentError(`${path}: expected a record`);
  for (const [key, wanted] of Object.entries(shape)) {
    const optional = wanted.startsWith("?");
    const type = wanted.replace("?", "");
    if (record[key] === undefined && optional) continue;
    if (typeOf(record[key]) !== type) throw new ContentError(`${path}.${key}: expected ${type === "array" ? "a list" : `a ${type}`}`);
  }
}

function checkSources(sources) {
  const list = (value, path) => {
    if (!Array.isArray(value)) throw new ContentError(`${path}: expected a list`);
    return value;
  };
  list(sources.rules.rules, "content/rules.json: rules").forEach((rule, i) => {
    checkShape(rule, SHAPES.rule, `content/rules.json: rules[${i}]`);
    rule.fields.forEach((field, k) => checkShape(field, SHAPES.field, `content/rules.json: rules[${i}].fields[${k}]`));
  });
  list(sources.maps.maps, "content/maps.json: maps").forEach((map, i) => {
    checkShape(map, SHAPES.map, `content/maps.json: maps[${i}]`);
    if (map.levels !== undefined && typeOf(map.art) !== "object") throw new ContentError(`content/maps.json: maps[${i}].art: a full map needs its art record`);
  });
  list(sources.weapons.tabs, "content/weapons.json: tabs").forEach((tab, i) => checkShape(tab, SHAPES.tab, `content/weapons.json: tabs[${i}]`));
  list(sources.weapons.weapons, "content/weapons.json: weapons").forEach((weapon, i) => {
    checkShape(weapon, SHAPES.weapon, `content/weapons.json: weapons[${i}]`);
    if (!weapon.pages.length || !weapon.pages.every((page) => typeof page === "string")) {
      throw new ContentError(`content/weapons.json: weapons[${i}].pages: expected one or more texts`);
    }
  });
  const texts = sources.texts;
  for (const key of ["roomLabels", "descriptions", "tdmDescriptions", "tdmLabels", "tdmUnits", "tdmSummary", "common"]) {
    list(texts.pageTexts?.[key], `content/texts.json: pageTexts.${key}`);
  }
  texts.pageTexts.common.forEach((row, i) => checkShape(row, SHAPES.commonRow, `content/texts.json: pageTexts.common[${i}]`));
}

// Fills "{name}" slots of an authoring template.
function fill(template, values) {
  return template.replace(/\{(\w+)\}/g, (_slot, name) => {
    if (!(name in values)) throw new ContentError(`template "${template}" names unknown slot {${name}}`);
    return values[name];
  });
}

// A short provenance id of an authoring record: the screens and rows carry these so a reader can
// tell which records a generated value came from.
function sourceId(kind, id) {
  return sha256(`${kind}:${id}`).slice(0, 8);
}

function imageRecord(picture, fileWidth, fileHeight, object, extra = {}) {
  const { file, x, y, width, height, index } = picture;
  const round = (v) => Math.round(v * 1e6) / 1e6;
  return {
    file, x, y, width, height,
    flags: 0,
    hash: sha256(`${file}:${x}:${y}:${width}:${height}`).slice(0, 6),
    index,
    object,
    uv_lod: [round(x / fileWidth), round(y / fileHeight), round((x + width) / fileWidth), round((y + height) / fileHeight), 0],
    ...extra,
  };
}

function buildMaps(sources) {
  const maps = sources.maps.maps;
  const previews = new Map();
  for (const sheet of previewSheets(maps)) {
    for (const picture of sheet.maps) {
      previews.set(picture.map.id, imageRecord({ ...picture, file: sheet.file, width: 288, height: 152 }, sheet.width, sheet.height, 0x4d00 + picture.map.id));
    }
  }
  const floors = floorFiles(maps);
  const records = {};
  for (const map of [...maps].sort((a, b) => a.id - b.id)) {
    const record = { id: map.id, name: map.name, description: map.description, source: sourceId("map", map.id) };
    if (map.levels !== undefined) {
      if (!(map.levels >= 1 && map.levels <= 3)) throw new ContentError(`map ${map.id}: a floor plan has one to three levels`);
      if (!Array.isArray(map.dimensions) || map.dimensions.length !== 3 || !map.dimensions.every((d) => /^[0-9]{3}$/.test(d))) {
        throw new ContentError(`map ${map.id}: dimensions are three texts of three digits`);
      }
      record.dimensions = map.dimensions;
      record.preview = previews.get(map.id);
      record.floorplan = {
        layers: floors[map.id].layers,
        grid: floors[map.id].grid,
        basement: map.basement === true,
        initial: map.basement === true ? 1 : 0,
        source: `${sourceId("map", map.id)} / ${sourceId("floorplan", map.id)}`,
      };
    }
    if (records[map.id]) throw new ContentError(`map ${map.id} is defined twice`);
    records[String(map.id)] = record;
  }
  return records;
}

function buildScreens(sources, maps) {
  const s = sources.screens;
  const titles = s.titles;
  const rules = sources.rules.rules;
  const screens = {};
  const add = (name, screen) => {
    if (screens[name]) throw new ContentError(`screen "${name}" is built twice`);
    screens[name] = screen;
  };
  const screen = (title, layout, heading, description, rows, extra = {}) => ({
    title, heading, layout, description, rows, visible: 7, ...extra,
  });
  const link = (label, target, description, extra = {}) => ({ label, description, kind: "link", link: target, ...extra });
  const field = (label, description, extra = {}) => ({ label, description, kind: "field", value: PLACEHOLDER, ...extra });

  add("rules", screen(titles.rotation, "rules", s.rules.heading, s.rules.description,
    rules.map((rule) => link(rule.name, `maps-${rule.id}`, rule.description, { source: sourceId("rule", rule.id) })),
    { source: sourceId("screen", "rules") }));

  add("actions", screen(titles.rotation, "actions", s.actions.heading, s.actions.description,
    s.actions.rows.map((row) => (row.link ? link(row.label, row.link, row.description) : field(row.label, row.description))),
    { source: sourceId("screen", "actions") }));

  const common = sources.texts.pageTexts.common;
  add("common-readonly", screen(titles.common, "common", s.common.heading, sources.texts.pageTexts.commonDescription,
    common.map((row, index) => index === common.length - 1
      ? link(row.label, s.common.weaponsLink, row.description)
      : field(row.label, row.description, { limits: row.limits ?? {} })),
    { visible: 9, source: sourceId("screen", "common-readonly") }));

  const optionRows = s.options.rows;
  for (const rule of rules) {
    const ruleSource = sourceId("rule", rule.id);
    add(`rule-${rule.id}`, screen(titles.settings, "rule", rule.name, fill(s.rule.description, rule),
      rule.fields.map((f) => field(f.label, f.description, { limits: f.limits })),
      { source: ruleSource }));
    add(`settings-${rule.id}`, screen(titles.settings, "settings", s.settings.heading, fill(s.settings.description, { rule: rule.name }), [
      link(s.settings.common.label, "common-readonly", s.settings.common.description),
      link(rule.name, `rule-${rule.id}`, rule.settingsDescription),
      link(s.settings.apply.label, s.settings.apply.link, s.settings.apply.description),
    ], { source: ruleSource }));

    const mapRows = [];
    for (const mapId of rule.maps) {
      const map = maps[String(mapId)];
      const authored = sources.maps.maps.find((m) => m.id === mapId);
      if (!map) throw new ContentError(`rule ${rule.id} allows map ${mapId}, which is not in maps.json`);
      const pair = `${rule.id}-${mapId}`;
      const pairSource = `${ruleSource} / ${map.source}`;
      const hasOptions = authored.options === true;
      const row = link(map.name, hasOptions ? `options-${pair}` : `preview-${pair}`, map.description, { mapId });
      if (map.floorplan) row.details = `layout-${mapId}-${map.floorplan.initial}`;
      mapRows.push(row);

      const values = { rule: rule.name, map: map.name };
      const options = [link(s.options.standard.label, `preview-${pair}`, fill(s.options.standard.description, values))];
      if (hasOptions) {
        for (const option of optionRows) {
          const limits = { optionByte: option.optionByte };
          if (option.serviceGate) limits.serviceGate = option.serviceGate;
          // An option's details: the weapons it brings (the drop pods' load-out).
          options.push(field(option.label, option.description, option.details ? { limits, details: option.details } : { limits }));
        }
      }
      add(`options-${pair}`, screen(titles.rotation, "map-options", s.options.heading, fill(s.options.description, values), options,
        { visible: 4, rule: rule.name, mapId, source: pairSource }));
      add(`preview-${pair}`, screen(titles.rotation, "preview", s.preview.heading, s.preview.description, [
        { label: rule.name, description: fill(s.preview.row, values), kind: "field", value: map.name },
        link(s.preview.next.label, `settings-${rule.id}`, s.preview.next.description),
      ], { rule: rule.name, mapId, source: pairSource }));
    }
    add(`maps-${rule.id}`, screen(titles.rotation, "maps", s.maps.heading, fill(s.maps.description, { rule: rule.name }), mapRows,
      { rule: rule.name, source: ruleSource }));
  }

  for (const map of Object.values(maps)) {
    if (!map.floorplan) continue;
    const tabs = map.floorplan.layers.map((_, level) => `layout-${map.id}-${level}`);
    tabs.forEach((name, level) => add(name, screen(titles.rotation, "map-layout", map.name, fill(s.layout.description, { map: map.name }), [],
      { mapId: map.id, tabs, boundedTabs: true, floor: level, source: map.floorplan.source })));
  }

  buildWeaponScreens(sources, add, screen, link, field);
  return screens;
}

function buildWeaponScreens(sources, add, screen, link, field) {
  const s = sources.screens;
  const { tabs, weapons } = sources.weapons;
  const icons = weaponIcons(weapons);
  const ids = new Set();
  for (const weapon of weapons) {
    if (!/^[wi][0-9]+$/.test(weapon.id)) throw new ContentError(`weapon id "${weapon.id}" is not "w" or "i" and a number`);
    if (ids.has(weapon.id)) throw new ContentError(`weapon ${weapon.id} is defined twice`);
    ids.add(weapon.id);
    if (!(weapon.tab >= 0 && weapon.tab < tabs.length)) throw new ContentError(`weapon ${weapon.id}: no tab ${weapon.tab}`);
    if (weapon.grades !== undefined && !new RegExp(`^[SABCDE]{${GRADE_COUNT}}$`).test(weapon.grades)) {
      throw new ContentError(`weapon ${weapon.id}: grades are six letters S, A to E`);
    }
    const pages = weapon.pages.map((_, page) => `weapon-info-${weapon.id}-${page}`);
    pages.forEach((name, page) => {
      const extra = { tabs: pages, boundedTabs: true, page, body: weapon.pages[page], source: sourceId("weapon", weapon.id) };
      if (weapon.grades) extra.grades = [...weapon.grades];
      add(name, screen(s.titles.weapons, "weapon-info", weapon.name, weapon.summary, [], extra));
    });
  }
  const icon = (weapon) => imageRecord(icons[weapon.id], icons[weapon.id].width, icons[weapon.id].height, 0x5700 + icons[weapon.id].index, { composite: false });
  for (const dp of [false, true]) {
    const names = tabs.map((_, tab) => (dp ? `weapons-dp-${tab}` : `weapons-${tab}`));
    tabs.forEach((tab, index) => {
      const carried = weapons.filter((w) => w.tab === index && (dp ? w.dp === true || w.dpOnly === true : w.dpOnly !== true));
      const rows = [
        field(s.weapons.unlockAll.label, s.weapons.unlockAll.description),
        field(s.weapons.lockAll.label, s.weapons.lockAll.description),
        ...carried.map((w) => link(w.name, `weapon-info-${w.id}-0`, w.summary, { details: `weapon-info-${w.id}-0`, icon: icon(w) })),
      ];
      const heading = dp ? fill(s.weapons.dpHeading, { tab: tab.heading }) : tab.heading;
      const description = dp ? fill(s.weapons.dpDescription, { tab: tab.description }) : tab.description;
      add(names[index], screen(s.titles.weapons, "weapons", heading, description, rows,
        { visible: 20, tabs: names, source: sourceId("weapons", names[index]) }));
    });
  }
}

function buildIconLayers(texts) {
  const layers = texts.iconLayers;
  let node = 0x20;
  const layer = (symbol, color) => ({
    node: node++, hash: iconHash(symbol), file: iconFile(symbol), crop: { x: 0, y: 0, width: 32, height: 32 }, color,
  });
  if (layers.conditions.length !== 5 || layers.conditionRing.colors.length !== 5) {
    throw new ContentError("iconLayers: one condition icon and one ring colour per condition 0 to 4");
  }
  return {
    conditions: layers.conditions.map((condition, index) => ({
      animation: condition.animation,
      group: condition.group,
      layers: [
        layer(layers.conditionBase.symbol, layers.conditionBase.color),
        layer(layers.conditionRing.symbol, layers.conditionRing.colors[index]),
        layer(condition.symbol, layers.conditionSymbolColor),
      ],
    })),
    key: layers.key.map((l) => layer(l.symbol, l.color)),
    options: layers.options.map((list) => list.map((l) => layer(l.symbol, l.color))),
  };
}

// Refuses any text that a reader would take for a pool reference.
export function refuseReferenceTexts(value, path) {
  if (typeof value === "string") {
    if (REFERENCE.test(value)) throw new ContentError(`${path}: the text "${value}" would be read as a pool reference`);
  } else if (Array.isArray(value)) {
    value.forEach((v, i) => refuseReferenceTexts(v, `${path}[${i}]`));
  } else if (value && typeof value === "object") {
    for (const [key, v] of Object.entries(value)) refuseReferenceTexts(v, path.endsWith(":") ? `${path} ${key}` : `${path}.${key}`);
  }
}

export function buildContent(sources) {
  // Checked in the authoring files first, so the message names the place an author edits…
  checkSources(sources);
  for (const [kind, value] of Object.entries(sources)) refuseReferenceTexts(value, `content/${kind}.json:`);
  const maps = buildMaps(sources);
  const screens = buildScreens(sources, maps);
  for (const [name, screen] of Object.entries(screens)) {
    if (!LAYOUTS.includes(screen.layout)) throw new ContentError(`screens.${name}: unknown layout "${screen.layout}"`);
  }
  const tree = {
    maps,
    screens,
    source: {
      messages: sha256(canonical(sources.texts.pageTexts)),
      reference: "content/screens.json",
      weaponEvidence: "content/weapons.json",
    },
  };
  const rest = { tree, iconLayers: buildIconLayers(sources.texts), pageTexts: sources.texts.pageTexts };
  // …and in the output, where a template could still have produced one.
  for (const [key, value] of Object.entries(rest)) refuseReferenceTexts(value, key);
  return rest;
}

// JSON with object members in ascending key order: the form the version is computed over.
export function canonical(value) {
  if (Array.isArray(value)) return `[${value.map(canonical).join(",")}]`;
  if (value && typeof value === "object") {
    return `{${Object.keys(value).sort().map((key) => `${JSON.stringify(key)}:${canonical(value[key])}`).join(",")}}`;
  }
  return JSON.stringify(value);
}

// Pools every value of the tree that occurs more than once and is longer than a reference to it.
// Values are visited from the top: a repeated record is pooled whole and the values inside it are
// not visited again, so a pool entry never holds a reference.
export function poolTree(tree) {
  const counts = new Map();
  const count = (value) => {
    if (value === null || typeof value !== "object") {
      if (typeof value === "string") counts.set(canonical(value), (counts.get(canonical(value)) ?? 0) + 1);
      return;
    }
    const key = canonical(value);
    counts.set(key, (counts.get(key) ?? 0) + 1);
    for (const child of Array.isArray(value) ? value : Object.values(value)) count(child);
  };
  for (const part of Object.values(tree)) for (const child of Object.values(part)) count(child);

  const excluded = new Set();
  for (;;) {
    const pool = [];
    const index = new Map();
    const uses = new Map();
    const visit = (value) => {
      const isText = typeof value === "string";
      if (isText || (value && typeof value === "object")) {
        const key = canonical(value);
        const reference = `@${index.get(key) ?? pool.length}`;
        if (counts.get(key) >= 2 && key.length > JSON.stringify(reference).length && !excluded.has(key)) {
          if (!index.has(key)) {
            index.set(key, pool.length);
            pool.push(value);
          }
          uses.set(key, (uses.get(key) ?? 0) + 1);
          return `@${index.get(key)}`;
        }
        if (isText) return value;
        if (Array.isArray(value)) return value.map(visit);
        return Object.fromEntries(Object.keys(value).sort().map((k) => [k, visit(value[k])]));
      }
      return value;
    };
    const pooled = {};
    for (const part of Object.keys(tree).sort()) {
      pooled[part] = Object.fromEntries(Object.keys(tree[part]).sort(byNameThenNumber).map((k) => [k, visit(tree[part][k])]));
    }
    // An entry used once saves nothing; drop such entries and pool again.
    const single = [...uses].filter(([, n]) => n < 2).map(([key]) => key);
    if (single.length === 0) return { pool, tree: pooled };
    for (const key of single) excluded.add(key);
  }
}

// Keys such as "options-12-3" sort by their text parts and numerically by their number parts,
// so the file reads in the order an author would expect.
function byNameThenNumber(a, b) {
  const split = (s) => s.split(/([0-9]+)/).map((part, i) => (i % 2 ? Number(part) : part));
  const pa = split(a);
  const pb = split(b);
  for (let i = 0; i < Math.min(pa.length, pb.length); i++) {
    if (pa[i] === pb[i]) continue;
    return typeof pa[i] === "number" && typeof pb[i] === "number" ? pa[i] - pb[i] : String(pa[i]) < String(pb[i]) ? -1 : 1;
  }
  return pa.length - pb.length;
}

// The checked-in form: one pool entry, map or screen per line, so that a change shows as a
// readable diff.
export function render(content) {
  const { pool, tree } = poolTree(content.tree);
  const rest = { pool, tree, iconLayers: content.iconLayers, pageTexts: content.pageTexts };
  const version = sha256(canonical(rest));
  const lines = ["{", `"version": ${JSON.stringify(version)},`, '"pool": ['];
  pool.forEach((entry, i) => lines.push(`${canonical(entry)}${i < pool.length - 1 ? "," : ""}`));
  lines.push("],", '"tree": {');
  const parts = Object.keys(tree);
  parts.forEach((part, p) => {
    const keys = Object.keys(tree[part]);
    if (part === "source") {
      lines.push(`${JSON.stringify(part)}: ${canonical(tree[part])}${p < parts.length - 1 ? "," : ""}`);
      return;
    }
    lines.push(`${JSON.stringify(part)}: {`);
    keys.forEach((key, k) => lines.push(`${JSON.stringify(key)}: ${canonical(tree[part][key])}${k < keys.length - 1 ? "," : ""}`));
    lines.push(`}${p < parts.length - 1 ? "," : ""}`);
  });
  lines.push("},", `"iconLayers": ${canonical(content.iconLayers)},`, `"pageTexts": ${canonical(content.pageTexts)}`, "}");
  return `${lines.join("\n")}\n`;
}

function main(argv) {
  const option = (name, fallback) => {
    const at = argv.indexOf(name);
    return at >= 0 ? resolve(argv[at + 1]) : fallback;
  };
  const dir = option("--content", resolve(root, "content"));
  const out = option("--out", resolve(root, "page/data/content.json"));
  let text;
  try {
    text = render(buildContent(loadSources(dir)));
  } catch (error) {
    if (!(error instanceof ContentError)) throw error;
    process.stderr.write(`content: ${error.message}\n`);
    return 2;
  }
  if (argv.includes("--check")) {
    let current = "";
    try {
      current = readFileSync(out, "utf8");
    } catch {}
    if (current !== text) {
      process.stderr.write(`content: ${out} is stale; run node tools/content/generate.mjs\n`);
      return 1;
    }
    return 0;
  }
  writeFileSync(out, text);
  return 0;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) process.exitCode = main(process.argv.slice(2));
