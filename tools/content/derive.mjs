// The content tree derived from the checked authoring files: the maps with their pictures, and
// every screen (most are not written out one by one but follow from the rules, maps and weapons).
import {
  checkForms,
  checkLayouts,
  checkSources,
  checkTdmFields,
  ContentError,
  refuseReferenceTexts,
  restrictionBit,
} from "./check.mjs";
import { floorFiles, iconFile, iconHash, previewSheets, sha256, weaponIcons } from "./images.mjs";
import { canonical } from "./pool.mjs";

const GRADE_COUNT = 6;
const PLACEHOLDER = "—";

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
    file,
    x,
    y,
    width,
    height,
    flags: 0,
    hash: sha256(`${file}:${x}:${y}:${width}:${height}`).slice(0, 6),
    index,
    object,
    uv_lod: [
      round(x / fileWidth),
      round(y / fileHeight),
      round((x + width) / fileWidth),
      round((y + height) / fileHeight),
      0,
    ],
    ...extra,
  };
}

function buildMaps(sources) {
  const maps = sources.maps.maps;
  const previews = new Map();
  for (const sheet of previewSheets(maps)) {
    for (const picture of sheet.maps) {
      previews.set(
        picture.map.id,
        imageRecord(
          { ...picture, file: sheet.file, width: 288, height: 152 },
          sheet.width,
          sheet.height,
          0x4d00 + picture.map.id,
        ),
      );
    }
  }
  const floors = floorFiles(maps);
  const records = {};
  for (const map of [...maps].sort((a, b) => a.id - b.id)) {
    const record = { id: map.id, name: map.name, description: map.description, source: sourceId("map", map.id) };
    if (map.levels !== undefined) {
      if (!(map.levels >= 1 && map.levels <= 3))
        throw new ContentError(`map ${map.id}: a floor plan has one to three levels`);
      if (
        !Array.isArray(map.dimensions) ||
        map.dimensions.length !== 3 ||
        !map.dimensions.every((d) => /^[0-9]{3}$/.test(d))
      ) {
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
    title,
    heading,
    layout,
    description,
    rows,
    visible: 7,
    ...extra,
  });
  const link = (label, target, description, extra = {}) => ({
    label,
    description,
    kind: "link",
    link: target,
    ...extra,
  });
  const field = (label, description, extra = {}) => ({
    label,
    description,
    kind: "field",
    value: PLACEHOLDER,
    ...extra,
  });

  add(
    "rules",
    screen(
      titles.rotation,
      "rules",
      s.rules.heading,
      s.rules.description,
      rules.map((rule) => link(rule.name, `maps-${rule.id}`, rule.description, { source: sourceId("rule", rule.id) })),
      { source: sourceId("screen", "rules") },
    ),
  );

  add(
    "actions",
    screen(
      titles.rotation,
      "actions",
      s.actions.heading,
      s.actions.description,
      s.actions.rows.map((row) =>
        row.link ? link(row.label, row.link, row.description) : field(row.label, row.description),
      ),
      { source: sourceId("screen", "actions") },
    ),
  );

  const common = sources.texts.pageTexts.common;
  add(
    "common-readonly",
    screen(
      titles.common,
      "common",
      s.common.heading,
      s.settings.common.description,
      common.map((row) =>
        row.binds?.restriction === "weapons"
          ? link(row.label, s.common.weaponsLink, row.description)
          : field(row.label, row.description, { limits: row.limits ?? {} }),
      ),
      { visible: s.common.visible, source: sourceId("screen", "common-readonly") },
    ),
  );

  const optionRows = s.options.rows;
  for (const rule of rules) {
    const ruleSource = sourceId("rule", rule.id);
    add(
      `rule-${rule.id}`,
      screen(
        titles.settings,
        "rule",
        rule.name,
        fill(s.rule.description, rule),
        rule.fields.map((f) => field(f.label, f.description, { limits: f.limits })),
        { source: ruleSource },
      ),
    );
    add(
      `settings-${rule.id}`,
      screen(
        titles.settings,
        "settings",
        s.settings.heading,
        fill(s.settings.description, { rule: rule.name }),
        [
          link(s.settings.common.label, "common-readonly", s.settings.common.description),
          link(rule.name, `rule-${rule.id}`, rule.settingsDescription),
          // The row that applies the settings says so: the host acts on that mark, not on its label.
          link(s.settings.apply.label, s.settings.apply.link, s.settings.apply.description, {
            applies: s.settings.apply.applies === true,
          }),
        ],
        { source: ruleSource },
      ),
    );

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
          options.push(
            field(option.label, option.description, option.details ? { limits, details: option.details } : { limits }),
          );
        }
      }
      add(
        `options-${pair}`,
        screen(titles.rotation, "map-options", s.options.heading, fill(s.options.description, values), options, {
          visible: 4,
          rule: rule.name,
          mapId,
          source: pairSource,
        }),
      );
      add(
        `preview-${pair}`,
        screen(
          titles.rotation,
          "preview",
          s.preview.heading,
          s.preview.description,
          [
            { label: rule.name, description: fill(s.preview.row, values), kind: "field", value: map.name },
            link(s.preview.next.label, `settings-${rule.id}`, s.preview.next.description),
          ],
          { rule: rule.name, mapId, source: pairSource },
        ),
      );
    }
    add(
      `maps-${rule.id}`,
      screen(titles.rotation, "maps", s.maps.heading, fill(s.maps.description, { rule: rule.name }), mapRows, {
        rule: rule.name,
        source: ruleSource,
      }),
    );
  }

  for (const map of Object.values(maps)) {
    if (!map.floorplan) continue;
    const tabs = map.floorplan.layers.map((_, level) => `layout-${map.id}-${level}`);
    tabs.forEach((name, level) =>
      add(
        name,
        screen(titles.rotation, "map-layout", map.name, fill(s.layout.description, { map: map.name }), [], {
          mapId: map.id,
          tabs,
          boundedTabs: true,
          floor: level,
          source: map.floorplan.source,
        }),
      ),
    );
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
    if (!/^[wi][0-9]+$/.test(weapon.id))
      throw new ContentError(`weapon id "${weapon.id}" is not "w" or "i" and a number`);
    if (restrictionBit(weapon.id, sources.forms.restrictions) === null) {
      throw new ContentError(
        `weapon ${weapon.id}: no restriction bit stands for it (content/forms.json: restrictions)`,
      );
    }
    if (ids.has(weapon.id)) throw new ContentError(`weapon ${weapon.id} is defined twice`);
    ids.add(weapon.id);
    if (!(weapon.tab >= 0 && weapon.tab < tabs.length))
      throw new ContentError(`weapon ${weapon.id}: no tab ${weapon.tab}`);
    if (weapon.grades !== undefined && !new RegExp(`^[SABCDE]{${GRADE_COUNT}}$`).test(weapon.grades)) {
      throw new ContentError(`weapon ${weapon.id}: grades are six letters S, A to E`);
    }
    const pages = weapon.pages.map((_, page) => `weapon-info-${weapon.id}-${page}`);
    pages.forEach((name, page) => {
      const extra = {
        tabs: pages,
        boundedTabs: true,
        page,
        body: weapon.pages[page],
        source: sourceId("weapon", weapon.id),
      };
      if (weapon.grades) extra.grades = [...weapon.grades];
      add(name, screen(s.titles.weapons, "weapon-info", weapon.name, weapon.summary, [], extra));
    });
  }
  const icon = (weapon) =>
    imageRecord(icons[weapon.id], icons[weapon.id].width, icons[weapon.id].height, 0x5700 + icons[weapon.id].index, {
      composite: false,
    });
  for (const dp of [false, true]) {
    const names = tabs.map((_, tab) => (dp ? `weapons-dp-${tab}` : `weapons-${tab}`));
    tabs.forEach((tab, index) => {
      const carried = weapons.filter(
        (w) => w.tab === index && (dp ? w.dp === true || w.dpOnly === true : w.dpOnly !== true),
      );
      const rows = [
        field(s.weapons.unlockAll.label, s.weapons.unlockAll.description),
        field(s.weapons.lockAll.label, s.weapons.lockAll.description),
        ...carried.map((w) =>
          link(w.name, `weapon-info-${w.id}-0`, w.summary, {
            details: `weapon-info-${w.id}-0`,
            icon: icon(w),
            restrictionBit: restrictionBit(w.id, sources.forms.restrictions),
          }),
        ),
      ];
      const heading = dp ? fill(s.weapons.dpHeading, { tab: tab.heading }) : tab.heading;
      const description = dp ? fill(s.weapons.dpDescription, { tab: tab.description }) : tab.description;
      add(
        names[index],
        screen(s.titles.weapons, "weapons", heading, description, rows, {
          visible: 20,
          tabs: names,
          source: sourceId("weapons", names[index]),
        }),
      );
    });
  }
}

function buildIconLayers(texts) {
  const layers = texts.iconLayers;
  let node = 0x20;
  const layer = (symbol, color) => ({
    node: node++,
    hash: iconHash(symbol),
    file: iconFile(symbol),
    crop: { x: 0, y: 0, width: 32, height: 32 },
    color,
  });
  const count = texts.pageTexts.conditions.length;
  if (layers.conditions.length !== count || layers.conditionRing.colors.length !== count) {
    throw new ContentError(
      `iconLayers: one condition icon and one ring colour per condition of pageTexts.conditions (${count})`,
    );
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

// The page's texts: as written, with the Team Deathmatch form's name, labels, units and descriptions
// taken from its rule's fields (rules.json), their one place, and from screens.json the titles,
// the settings' Common Settings and Apply rows, which the page's own settings forms show too, and
// the rotation's Next row, which proceeds to the rule settings as a game preview's Next row does.
function buildPageTexts(sources) {
  const rule = sources.rules.rules.find((r) => r.id === sources.forms.tdm.rule);
  if (!rule) throw new ContentError(`content/forms.json: tdm.rule: no rule ${sources.forms.tdm.rule} in rules.json`);
  checkTdmFields(sources.forms, rule);
  if (rule.fields.some((f) => typeof f.limits.unit !== "string")) {
    throw new ContentError(`content/rules.json: rule ${rule.id}: every field of the Team Deathmatch form has a unit`);
  }
  return {
    ...sources.texts.pageTexts,
    tdmName: rule.name,
    tdmDescriptions: rule.fields.map((f) => f.description),
    tdmLabels: rule.fields.map((f) => f.label),
    tdmUnits: rule.fields.map((f) => f.limits.unit),
    titles: sources.screens.titles,
    settingsRows: {
      common: sources.screens.settings.common,
      apply: { label: sources.screens.settings.apply.label, description: sources.screens.settings.apply.description },
    },
    rotationNext: sources.screens.preview.next,
  };
}

export function buildContent(sources) {
  // Checked in the authoring files first, so the message names the place an author edits…
  checkSources(sources);
  checkForms(sources.forms);
  for (const [kind, value] of Object.entries(sources)) refuseReferenceTexts(value, `content/${kind}.json:`);
  const pageTexts = buildPageTexts(sources);
  const maps = buildMaps(sources);
  const screens = buildScreens(sources, maps);
  checkLayouts(screens, sources.forms.layouts);
  const tree = {
    maps,
    screens,
    source: {
      messages: sha256(canonical(pageTexts)),
      reference: "content/screens.json",
      weaponEvidence: "content/weapons.json",
    },
  };
  const rest = { tree, iconLayers: buildIconLayers(sources.texts), pageTexts, forms: sources.forms };
  // …and in the output, where a template could still have produced one.
  for (const [key, value] of Object.entries(rest)) refuseReferenceTexts(value, key);
  return rest;
}
