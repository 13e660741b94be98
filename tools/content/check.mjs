// Reading and checking the authoring files in content/: every fault stops the generator with a
// ContentError that names the file and the place an author edits.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";

const LAYOUTS = [
  "rules", "actions", "common", "rule", "settings", "maps", "map-options", "preview", "map-layout", "weapons",
  "weapon-info",
];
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

export function checkSources(sources) {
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

// Every screen is of a layout the page and the host know.
export function checkLayouts(screens) {
  for (const [name, screen] of Object.entries(screens)) {
    if (!LAYOUTS.includes(screen.layout)) throw new ContentError(`screens.${name}: unknown layout "${screen.layout}"`);
  }
}
