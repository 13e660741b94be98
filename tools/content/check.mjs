// Reading and checking the authoring files in content/: every fault stops the generator with a
// ContentError that names the file and the place an author edits.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";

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
  return {
    rules: read("rules"),
    maps: read("maps"),
    screens: read("screens"),
    weapons: read("weapons"),
    texts: read("texts"),
    forms: read("forms"),
  };
}

// The keys each authoring record must have, with their types ("?" marks an optional key), so a
// typo in content/ stops the generator with its place instead of a stack trace.
const SHAPES = {
  rule: {
    id: "number",
    name: "string",
    description: "string",
    settingsDescription: "string",
    maps: "array",
    fields: "array",
  },
  field: { label: "string", description: "string", limits: "object" },
  map: {
    id: "number",
    name: "string",
    description: "string",
    dimensions: "?array",
    levels: "?number",
    basement: "?boolean",
    options: "?boolean",
    art: "?object",
  },
  weapon: {
    id: "string",
    tab: "number",
    name: "string",
    summary: "string",
    pages: "array",
    grades: "?string",
    dp: "?boolean",
    dpOnly: "?boolean",
    art: "object",
  },
  tab: { heading: "string", description: "string" },
  editorField: { name: "string", maxLength: "number" },
  wideKey: { key: "string", label: "string", group: "string" },
  commonRow: {
    id: "number",
    helpId: "number",
    label: "string",
    description: "string",
    limits: "?object",
    binds: "?object",
  },
  binds: { draft: "string", unit: "?string", zero: "?string", restriction: "?string" },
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
    if (typeOf(record[key]) !== type)
      throw new ContentError(`${path}.${key}: expected ${type === "array" ? "a list" : `a ${type}`}`);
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
    if (map.levels !== undefined && typeOf(map.art) !== "object")
      throw new ContentError(`content/maps.json: maps[${i}].art: a full map needs its art record`);
  });
  list(sources.weapons.tabs, "content/weapons.json: tabs").forEach((tab, i) =>
    checkShape(tab, SHAPES.tab, `content/weapons.json: tabs[${i}]`),
  );
  list(sources.weapons.weapons, "content/weapons.json: weapons").forEach((weapon, i) => {
    checkShape(weapon, SHAPES.weapon, `content/weapons.json: weapons[${i}]`);
    if (!weapon.pages.length || !weapon.pages.every((page) => typeof page === "string")) {
      throw new ContentError(`content/weapons.json: weapons[${i}].pages: expected one or more texts`);
    }
  });
  const texts = sources.texts;
  for (const key of ["roomLabels", "descriptions", "tdmSummary", "conditions", "common"]) {
    list(texts.pageTexts?.[key], `content/texts.json: pageTexts.${key}`);
  }
  texts.pageTexts.common.forEach((row, i) => {
    const at = `content/texts.json: pageTexts.common[${i}]`;
    checkShape(row, SHAPES.commonRow, at);
    if (row.binds === undefined) return;
    checkShape(row.binds, SHAPES.binds, `${at}.binds`);
    const { draft, restriction } = row.binds;
    if (!/^(common\.)?[a-z_]+$/.test(draft))
      throw new ContentError(`${at}.binds.draft: the draft's own member or "common." and one of its members`);
    if (restriction !== undefined && restriction !== "switch" && restriction !== "weapons") {
      throw new ContentError(`${at}.binds.restriction: "switch" or "weapons"`);
    }
  });
  const common = sources.screens.common;
  if (!Number.isInteger(common?.visible) || common.visible < 1)
    throw new ContentError("content/screens.json: common.visible: expected a whole number of rows");
}

// Refuses any text that a reader would take for a pool reference.
export function refuseReferenceTexts(value, path) {
  if (typeof value === "string") {
    if (REFERENCE.test(value)) throw new ContentError(`${path}: the text "${value}" would be read as a pool reference`);
  } else if (Array.isArray(value)) {
    value.forEach((v, i) => refuseReferenceTexts(v, `${path}[${i}]`));
  } else if (value && typeof value === "object") {
    for (const [key, v] of Object.entries(value))
      refuseReferenceTexts(v, path.endsWith(":") ? `${path} ${key}` : `${path}.${key}`);
  }
}

// The rows of the page's own forms by their roles, in row order: a row's index is its role's place.
// Each form has each of its roles once; the Team Deathmatch form's first rows are its values (the
// draft's "tdm.<member>"), one for each field of its rule, in the rule's order (checkTdmFields).
const TDM_FIELD = /^tdm\.[a-z_]+$/;
const FORM_ROLES = {
  room: { roles: ["name", "password", "condition", "comment", "rotation"] },
  settings: { roles: ["common", "tdm", "apply"] },
  tdm: { roles: ["common", "apply"], fields: TDM_FIELD },
};

function checkFormRows(rows, { roles, fields }, at) {
  if (typeOf(rows) !== "array" || !rows.every((role) => typeof role === "string"))
    throw new ContentError(`${at}: expected a list of roles`);
  let first = 0;
  while (fields && first < rows.length && fields.test(rows[first])) first++;
  const others = rows.slice(first);
  if (others.length !== roles.length || !roles.every((role) => others.includes(role))) {
    const named = roles.map((role) => `"${role}"`).join(", ");
    throw new ContentError(`${at}: ${fields ? "after the value rows, " : ""}each of ${named} once`);
  }
}

// The Team Deathmatch form's value rows against its rule's fields.
export function checkTdmFields(forms, rule) {
  const values = forms.tdm.rows.filter((role) => TDM_FIELD.test(role));
  if (values.length !== rule.fields.length || new Set(values).size !== values.length)
    throw new ContentError(
      `content/forms.json: tdm.rows: one "tdm.<member>" row for each of the ${rule.fields.length} fields of rule ${rule.id}`,
    );
}

// The sizes and layouts of the forms both sides step through: whole numbers where a count is
// meant, a keyboard whose character keys fill whole rows and whose wide keys (two columns each)
// fill the last one.
export function checkForms(forms) {
  const at = "content/forms.json";
  const count = (value, path) => {
    if (!Number.isInteger(value) || value < 0) throw new ContentError(`${at}: ${path}: expected a whole number`);
    return value;
  };
  const { rotation, restrictions, editor } = forms;
  if (count(rotation?.visible, "rotation.visible") < 1 || rotation.visible > count(rotation.games, "rotation.games")) {
    throw new ContentError(`${at}: rotation: one to "games" rows visible`);
  }
  count(forms.tdm?.rule, "tdm.rule");
  for (const [form, roles] of Object.entries(FORM_ROLES))
    checkFormRows(forms[form]?.rows, roles, `${at}: ${form}.rows`);
  if (count(forms.history?.visible, "history.visible") < 1 || count(forms.history.lines, "history.lines") < 1) {
    throw new ContentError(`${at}: history: at least one entry and one line visible`);
  }
  if (count(forms.weapons?.columns, "weapons.columns") < 1) {
    throw new ContentError(`${at}: weapons.columns: at least one column`);
  }
  if (typeOf(forms.layouts) !== "array" || !forms.layouts.every((layout) => typeof layout === "string"))
    throw new ContentError(`${at}: layouts: expected a list of names`);
  if (typeOf(rotation.namedRules) !== "array") throw new ContentError(`${at}: rotation.namedRules: expected a list`);
  rotation.namedRules.forEach((rule, i) => count(rule, `rotation.namedRules[${i}]`));
  count(restrictions?.perKind, "restrictions.perKind");
  count(restrictions.switchBit, "restrictions.switchBit");
  if (typeOf(restrictions.kinds) !== "object") throw new ContentError(`${at}: restrictions.kinds: expected a record`);
  for (const [kind, base] of Object.entries(restrictions.kinds)) count(base, `restrictions.kinds.${kind}`);
  if (typeOf(editor?.fields) !== "array") throw new ContentError(`${at}: editor.fields: expected a list`);
  editor.fields.forEach((field, i) => {
    checkShape(field, SHAPES.editorField, `${at}: editor.fields[${i}]`);
    if (!forms.room.rows.includes(field.name))
      throw new ContentError(`${at}: editor.fields[${i}].name: "${field.name}" is no row of the room`);
  });
  const columns = count(editor.columns, "editor.columns");
  for (const key of ["plain", "shifted"]) {
    if (
      typeof editor[key] !== "string" ||
      editor[key].length !== editor.plain.length ||
      editor[key].length % columns !== 0
    ) {
      throw new ContentError(`${at}: editor.${key}: the character keys fill rows of ${columns}`);
    }
  }
  if (typeOf(editor.wide) !== "array" || editor.wide.length * 2 !== columns) {
    throw new ContentError(`${at}: editor.wide: wide keys fill one row of ${columns} columns, two each`);
  }
  editor.wide.forEach((key, i) => checkShape(key, SHAPES.wideKey, `${at}: editor.wide[${i}]`));
}

// The restriction bit of a weapon id ("w3" → 3, "i22" → 118): its kind's base and its number,
// when the number is within its kind and the bit is not the restriction switch's; otherwise null.
export function restrictionBit(id, restrictions) {
  const match = /^([a-z])([0-9]+)$/.exec(id);
  if (match === null || !Object.hasOwn(restrictions.kinds, match[1])) return null;
  const number = Number(match[2]);
  const bit = restrictions.kinds[match[1]] + number;
  return number < restrictions.perKind && bit !== restrictions.switchBit ? bit : null;
}

// Every screen is of a layout the page and the host know (content/forms.json: layouts).
export function checkLayouts(screens, layouts) {
  for (const [name, screen] of Object.entries(screens)) {
    if (!layouts.includes(screen.layout)) throw new ContentError(`screens.${name}: unknown layout "${screen.layout}"`);
  }
}
