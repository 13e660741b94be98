#!/usr/bin/env node
// Draws the page's art under page/game/: the files that the lobby content names, from the same
// authoring files in content/ (map previews "map-NNN.png", floor plan layers and grids
// "floor-NNN.png", weapon icons "weapon-NNN.png", icon layers "icon-<hash>.png"), the chrome's
// single images, the background scene's textures and the two web fonts. Every picture is
// written as SVG here, rasterised by librsvg's rsvg-convert (Debian's librsvg2-bin) and stored
// as a small indexed PNG.
//
//   node tools/art/generate.mjs            write the files into page/game/
//   node tools/art/generate.mjs --check    exit 1 when a checked-in file is stale or missing
//   --out DIR    write elsewhere          --svg DIR    also keep the SVG sources there
//   --only PREFIX   draw only files whose name starts with PREFIX (no stale-file handling)
//   --sheet FILE    also write a contact sheet of every picture drawn
import { execFile } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { ContentError, loadSources } from "../content/check.mjs";
import { buildContent } from "../content/derive.mjs";
import { floorFiles, fullMaps, iconFile, previewSheets, weaponIcons } from "../content/images.mjs";
import { contactSheetSvg } from "./contact-sheet.mjs";
import { FONTS, buildFont } from "./fonts.mjs";
import { iconSvg } from "./icons.mjs";
import { floorSvg, gridSvg, planBuilding, previewSheetSvg } from "./maps.mjs";
import { encodeExactPng, encodeIndexedPng, decodePng } from "./png.mjs";
import { SCENE_ART } from "./scene.mjs";
import { ATLAS_SIZE, GLYPH_CROP_HEIGHT, GLYPH_CROP_TOP, SINGLES } from "./singles.mjs";
import { weaponSvg } from "./weapons.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
// The file kinds this generator owns in page/game; other files there are left alone.
const OWNED =
  /^(map|floor|weapon|frame)-[0-9]{3}\.png$|^icon-[0-9a-f]{6}\.png$|^[0-9]{3}\.png$|-motion-atlas-[0-9]{3}\.png$/;
// The icon layer whose bytes "condition.png" shares: the plate under every condition icon.
const CONDITION_SYMBOL = "condition-plate";
const run = promisify(execFile);

// Every file to draw: { file, svg }.
export function artJobs(sources) {
  const jobs = [];
  const maps = sources.maps.maps;
  const plans = new Map(fullMaps(maps).map((map) => [map.id, planBuilding(map)]));
  for (const sheet of previewSheets(maps)) jobs.push({ file: sheet.file, svg: () => previewSheetSvg(sheet, plans) });
  const floors = floorFiles(maps);
  for (const map of fullMaps(maps)) {
    const plan = plans.get(map.id);
    floors[map.id].layers.forEach((file, level) => jobs.push({ file, svg: () => floorSvg(plan, level) }));
    jobs.push({ file: floors[map.id].grid, svg: () => gridSvg(plan) });
  }
  const icons = weaponIcons(sources.weapons.weapons);
  for (const weapon of sources.weapons.weapons)
    jobs.push({ file: icons[weapon.id].file, svg: () => weaponSvg(weapon, icons[weapon.id]) });
  const layers = sources.texts.iconLayers;
  const symbols = new Set([
    layers.conditionBase.symbol,
    layers.conditionRing.symbol,
    ...layers.conditions.map((c) => c.symbol),
    ...layers.key.map((l) => l.symbol),
    ...layers.options.flat().map((l) => l.symbol),
  ]);
  for (const symbol of [...symbols].sort()) jobs.push({ file: iconFile(symbol), svg: () => iconSvg(symbol) });
  if (!symbols.has(CONDITION_SYMBOL))
    throw new Error(`the icon layers have no "${CONDITION_SYMBOL}" for condition.png`);
  for (const [file, draw] of Object.entries(SINGLES)) {
    jobs.push({ file, svg: draw, ...(file === "heading-atlas.png" ? { encode: withGlyphRows } : {}) });
  }
  for (const [file, draw] of Object.entries(SCENE_ART)) jobs.push({ file, svg: draw });
  jobs.push({ file: "condition.png", sameAs: iconFile(CONDITION_SYMBOL) });
  for (const [file, source] of Object.entries(FONTS)) jobs.push({ file, bytes: () => buildFont(source) });
  return jobs;
}

// The heading atlas keeps the glyph crop of the checked-in file (the glyph generator draws it)
// and takes every other pixel from our drawing; it is stored exactly, or the glyph check fails.
function withGlyphRows(image, out) {
  let glyphs;
  for (const dir of [out, resolve(root, "page/game")]) {
    try {
      glyphs = decodePng(readFileSync(resolve(dir, "heading-atlas.png")));
      break;
    } catch {}
  }
  if (!glyphs)
    throw new Error(
      "heading-atlas.png: no atlas with glyph rows to complete; build the glyph-atlas-image target first",
    );
  if (glyphs.width !== ATLAS_SIZE || glyphs.height !== ATLAS_SIZE)
    throw new Error("heading-atlas.png: not 1024 x 1024");
  const rows = [GLYPH_CROP_TOP * ATLAS_SIZE * 4, (GLYPH_CROP_TOP + GLYPH_CROP_HEIGHT) * ATLAS_SIZE * 4];
  glyphs.rgba.copy(image.rgba, rows[0], rows[0], rows[1]);
  return encodeExactPng(image);
}

async function renderPng(svgText) {
  const child = run("rsvg-convert", ["--format=png"], { encoding: "buffer", maxBuffer: 256 << 20 });
  child.child.stdin.end(svgText);
  return (await child).stdout;
}

export async function rasterise(svgText) {
  return decodePng(await renderPng(svgText));
}

const SIZE = /^<svg [^>]*width="([0-9]+)" height="([0-9]+)"/;
// Cairo's surfaces stop at 32767 px a side; stay well below.
const BATCH_HEIGHT = 12000;

// Draws many pictures with one renderer run: they are stacked into one SVG at whole-pixel
// offsets (each keeps its own viewport) and the result is cut apart again. Yields
// [job, png, image]; a job's `encode` (image, out) replaces the usual indexed encoding.
export async function* drawAll(jobs, out) {
  let batch = [];
  let height = 0;
  const flush = async function* () {
    if (!batch.length) return;
    const width = Math.max(...batch.map((b) => b.width));
    const body = batch.map((b) => b.text.replace(/^<svg /, `<svg x="0" y="${b.top}" `)).join("");
    const sheet = await rasterise(
      `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}">${body}</svg>`,
    );
    for (const b of batch) {
      const rgba = Buffer.alloc(b.width * b.height * 4);
      for (let y = 0; y < b.height; y++)
        sheet.rgba.copy(
          rgba,
          y * b.width * 4,
          (b.top + y) * sheet.width * 4,
          ((b.top + y) * sheet.width + b.width) * 4,
        );
      const image = { width: b.width, height: b.height, rgba };
      yield [b.job, b.job.encode ? b.job.encode(image, out) : encodeIndexedPng(image), image];
    }
    batch = [];
    height = 0;
  };
  for (const job of jobs) {
    const text = job.svg();
    const size = SIZE.exec(text);
    if (!size) throw new Error(`${job.file}: the drawing has no whole-pixel width and height`);
    const [width, h] = [Number(size[1]), Number(size[2])];
    if (height + h > BATCH_HEIGHT) yield* flush();
    batch.push({ job, text, width, height: h, top: height });
    height += h;
  }
  yield* flush();
}

async function main(argv) {
  const option = (name) => {
    const at = argv.indexOf(name);
    return at >= 0 ? argv[at + 1] : undefined;
  };
  const out = resolve(option("--out") ?? resolve(root, "page/game"));
  const svgDir = option("--svg");
  const only = option("--only");
  const sheet = option("--sheet");
  const check = argv.includes("--check");
  const sources = loadSources(resolve(root, "content"));
  try {
    // The content generator's checks guard the art too: a malformed record stops both alike.
    buildContent(sources);
  } catch (error) {
    if (!(error instanceof ContentError)) throw error;
    process.stderr.write(`art: ${error.message}\n`);
    return 2;
  }
  const jobs = artJobs(sources).filter((job) => !only || job.file.startsWith(only));
  mkdirSync(out, { recursive: true });
  if (svgDir) mkdirSync(svgDir, { recursive: true });

  const stale = [];
  const outputs = [];
  // Files made by other programs (the fonts) are made while the renderer draws.
  const made = jobs.filter((job) => job.bytes).map((job) => [job, job.bytes()]);
  for await (const [job, png] of drawAll(
    jobs.filter((job) => job.svg),
    out,
  )) {
    if (svgDir) writeFileSync(resolve(svgDir, job.file.replace(/\.png$/, ".svg")), job.svg());
    outputs.push([job, png]);
  }
  const drawn = new Map(outputs.map(([job, png]) => [job.file, png]));
  for (const job of jobs.filter((job) => job.sameAs)) {
    // With --only the source may be filtered out; then the copy waits for a full run.
    if (drawn.has(job.sameAs)) outputs.push([job, drawn.get(job.sameAs)]);
    else if (!only) throw new Error(`${job.file}: ${job.sameAs} was not drawn`);
  }
  for (const [job, bytes] of made) outputs.push([job, await bytes]);

  for (const [job, png] of outputs) {
    const target = resolve(out, job.file);
    if (check) {
      let current;
      try {
        current = readFileSync(target);
      } catch {}
      if (!current?.equals(png)) stale.push(job.file);
    } else {
      writeFileSync(target, png);
    }
  }

  if (!only) {
    const wanted = new Set(jobs.map((job) => job.file));
    for (const file of readdirSync(out).filter((f) => OWNED.test(f) && !wanted.has(f))) {
      if (check) stale.push(`${file} (no longer drawn)`);
      else rmSync(resolve(out, file));
    }
  }
  if (sheet) {
    const pictures = outputs
      .filter(([job]) => job.file.endsWith(".png"))
      .sort(([a], [b]) => (a.file < b.file ? -1 : 1));
    writeFileSync(
      resolve(sheet),
      await renderPng(contactSheetSvg(pictures.map(([job, png]) => [job.file, decodePng(png), png]))),
    );
  }
  if (stale.length) {
    process.stderr.write(`art: stale in ${out}: ${stale.sort().join(", ")}; run node tools/art/generate.mjs\n`);
    return 1;
  }
  return 0;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main(process.argv.slice(2)).then((code) => (process.exitCode = code));
}
