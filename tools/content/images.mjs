// Which art file holds which picture, and where. The content generator writes these records into
// the image references of the content; the art generator draws the files to match them. Both
// read the same authoring files, so the two can only disagree if this module changes under one.
import { createHash } from "node:crypto";

export const PREVIEW_WIDTH = 288;
export const PREVIEW_HEIGHT = 152;
// Map previews share sheets two by two; the last sheet takes the odd one as a second row.
const PREVIEWS_PER_SHEET = 2;
// Floor plans are drawn at the size of the map layout's drawing box.
export const FLOOR_WIDTH = 512;
export const FLOOR_HEIGHT = 440;
// Weapon icons are drawn at twice the size the grid shows them (a 172 x 48 box), so they stay
// crisp when the game screen is scaled up.
export const ICON_HEIGHT = 96;
export const ICON_SIZE = 32;

const ICON_WIDTHS = {
  pistol: 176,
  revolver: 184,
  "machine-pistol": 196,
  "flare-pistol": 168,
  rifle: 332,
  "battle-rifle": 340,
  carbine: 300,
  bullpup: 292,
  lever: 332,
  sniper: 344,
  "anti-materiel": 344,
  lmg: 344,
  launcher: 280,
  rocket: 344,
  shotgun: 324,
  double: 300,
  smg: 264,
  pdw: 236,
};

export function sha256(text) {
  return createHash("sha256").update(text).digest("hex");
}

function threeDigits(n) {
  return String(n).padStart(3, "0");
}

// The full maps (those with a floor plan), in id order.
export function fullMaps(maps) {
  return maps.filter((map) => map.levels !== undefined).sort((a, b) => a.id - b.id);
}

// The preview sheets: [{ file, width, height, maps: [{ map, x, y, index }] }].
export function previewSheets(maps) {
  const full = fullMaps(maps);
  const sheetCount = Math.max(1, Math.floor(full.length / PREVIEWS_PER_SHEET));
  const sheets = [];
  full.forEach((map, p) => {
    const sheet = Math.min(Math.floor(p / PREVIEWS_PER_SHEET), sheetCount - 1);
    const index = p - sheet * PREVIEWS_PER_SHEET;
    sheets[sheet] ??= { file: `map-${threeDigits(sheet + 1)}.png`, maps: [] };
    sheets[sheet].maps.push({
      map,
      index,
      x: (index % PREVIEWS_PER_SHEET) * PREVIEW_WIDTH,
      y: Math.floor(index / PREVIEWS_PER_SHEET) * PREVIEW_HEIGHT,
    });
  });
  for (const sheet of sheets) {
    sheet.width = Math.min(sheet.maps.length, PREVIEWS_PER_SHEET) * PREVIEW_WIDTH;
    sheet.height = Math.ceil(sheet.maps.length / PREVIEWS_PER_SHEET) * PREVIEW_HEIGHT;
  }
  return sheets;
}

// The floor files of every full map: { [mapId]: { layers: [file…], grid: file } }, numbered
// map by map, each map's layers (lowest first) before its grid.
export function floorFiles(maps) {
  const files = {};
  let next = 1;
  for (const map of fullMaps(maps)) {
    const layers = [];
    for (let level = 0; level < map.levels; level++) layers.push(`floor-${threeDigits(next++)}.png`);
    files[map.id] = { layers, grid: `floor-${threeDigits(next++)}.png` };
  }
  return files;
}

// One icon file per weapon or item, in the order of the weapons file.
export function weaponIcons(weapons) {
  const icons = {};
  weapons.forEach((weapon, n) => {
    const width = ICON_WIDTHS[weapon.art.class] ?? 2 * ICON_HEIGHT;
    icons[weapon.id] = { file: `weapon-${threeDigits(n + 1)}.png`, x: 0, y: 0, width, height: ICON_HEIGHT, index: n };
  });
  return icons;
}

// The short hash that names an icon layer's file.
export function iconHash(symbol) {
  return sha256(`icon:${symbol}`).slice(0, 6);
}

export function iconFile(symbol) {
  return `icon-${iconHash(symbol)}.png`;
}
