// The art in use: every "/game/" file that the page asks for, on every kind of screen of the
// built-in content, must arrive as a real PNG or WOFF2 (the native side answers an unknown path
// with the page shell and status 200, so only the bytes tell), and the menu font must be ours,
// not a system fallback.
import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { join, relative } from "node:path";
import { sessionState } from "./session-state.mjs";

// The built page is the native side's table of built-in files: how many of each kind it holds.
const BUILT = join(import.meta.dirname, "../dist");
const SINGLES = [
  "heading-atlas",
  "selection-atlas",
  "key",
  "next",
  "condition",
  "menu-microprint",
  "help-circle",
  "help-square",
  "selection-original-003",
  "rule-selection-original-000",
  "nodld-atlases-l_shib_y01_wait_icon_0-054",
];
const KINDS = [
  ["page shell", /^\/index\.html$/, 1],
  ["page script", /^\/assets\/index-[A-Za-z0-9_-]+\.js$/, 1],
  ["page stylesheet", /^\/assets\/index-[A-Za-z0-9_-]+\.css$/, 1],
  ["fonts", /^\/game\/(rodin|rodin-bold)\.woff2$/, 2],
  ["floor textures", /^\/game\/floor-[0-9]{3}\.png$/, 47],
  ["weapon images", /^\/game\/weapon-[0-9]{3}\.png$/, 40],
  ["icons", /^\/game\/icon-[0-9a-f]{6}\.png$/, 10],
  ["map images", /^\/game\/map-[0-9]{3}\.png$/, 7],
  ["frames", /^\/game\/frame-[0-9]{3}\.png$/, 4],
  ["numbered scene images", /^\/game\/[0-9]{3}\.png$/, 8],
  ["motion atlases", /^\/game\/\.\.-\.\.-\.\.-client-helper-private-lobby-motion-atlas-[0-9]{3}\.png$/, 4],
  ["single images", new RegExp(`^/game/(${SINGLES.join("|")})\\.png$`), 11],
];

function builtFiles(dir = BUILT) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? builtFiles(join(dir, entry.name)) : [`/${relative(BUILT, join(dir, entry.name))}`],
  );
}

const MAGIC = {
  "image/png": Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  "font/woff2": Buffer.from("wOF2", "latin1"),
};

// Records every "/game/" response and failed request of the tab; `check()` lists the faults.
function watchGameFiles(page) {
  const seen = new Map();
  const pending = [];
  page.on("response", (response) => {
    const path = new URL(response.url()).pathname;
    if (!path.startsWith("/game/")) return;
    pending.push(
      (async () => {
        const type = (response.headers()["content-type"] ?? "").split(";")[0];
        const body = await response.body().catch(() => Buffer.alloc(0));
        const magic = MAGIC[type];
        const real = response.status() === 200 && magic !== undefined && body.subarray(0, magic.length).equals(magic);
        seen.set(
          path,
          real ? null : `${path}: status ${response.status()}, ${type || "no type"}, ${body.length} bytes`,
        );
      })(),
    );
  });
  page.on("requestfailed", (request) => {
    const path = new URL(request.url()).pathname;
    if (path.startsWith("/game/")) seen.set(path, `${path}: ${request.failure()?.errorText ?? "failed"}`);
  });
  return {
    seen,
    async faults() {
      await Promise.all(pending);
      return [...seen.values()].filter((fault) => fault !== null);
    },
  };
}

// Image elements that did not decode (a broken image shows its alternative text).
const brokenImages = (page) =>
  page.evaluate(() =>
    [...document.images].filter((img) => img.complete && img.naturalWidth === 0).map((img) => img.getAttribute("src")),
  );

let revision = 0;
async function show(page, fields) {
  revision += 1;
  const now = Date.now();
  await page.evaluate(
    (s) => window.__render.apply(s),
    sessionState({ revision, epoch: now - 10_000, server_time: now, ...fields }),
  );
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

export const tests = [
  {
    name: "the built page holds the 136 built-in files, every image and font real",
    async run({ page, pageUrl }) {
      const files = builtFiles().sort();
      const kindOf = (path) => KINDS.find(([, pattern]) => pattern.test(path))?.[0] ?? "unknown";
      const counts = Object.fromEntries(KINDS.map(([kind]) => [kind, 0]));
      const unknown = [];
      for (const path of files) {
        const kind = kindOf(path);
        if (kind === "unknown") unknown.push(path);
        else counts[kind] += 1;
      }
      assert.deepEqual(unknown, []);
      assert.deepEqual(counts, Object.fromEntries(KINDS.map(([kind, , count]) => [kind, count])));
      assert.equal(files.length, 136);
      const watch = watchGameFiles(page);
      await page.goto(pageUrl);
      // Loaded by the page as it loads them, through image elements and font faces (its policy
      // refuses fetch), so that the same serving and the same checks apply to every file.
      await page.evaluate(
        (paths) =>
          Promise.all(
            paths.map((path) =>
              path.endsWith(".woff2")
                ? new FontFace("probe", `url(${path})`).load().catch(() => null)
                : new Promise((done) => {
                    const image = new Image();
                    image.onload = image.onerror = () => done(null);
                    image.src = path;
                  }),
            ),
          ),
        files.filter((f) => f.startsWith("/game/")),
      );
      await page.waitForLoadState("networkidle");
      assert.deepEqual(await watch.faults(), []);
      assert.equal([...watch.seen.keys()].length, 133);
    },
  },
  {
    name: "the page's own files: fonts and chrome images are real, the menu font is ours",
    async run({ page, pageUrl, screenshot }) {
      const files = watchGameFiles(page);
      await page.goto(pageUrl);
      await page.waitForFunction(() => document.querySelector("#clock canvas"));
      const fonts = await page.evaluate(async () => {
        const faces = await Promise.all(
          ["VedeVezor", "Eurostile"].flatMap((family) =>
            ["400", "700"].map((weight) => document.fonts.load(`${weight} 20px ${family}`)),
          ),
        );
        // A loaded face measures differently from the fallback faces named after it.
        const context = document.createElement("canvas").getContext("2d");
        const width = (font) => {
          context.font = font;
          return context.measureText("More Details 0123 Rotation").width;
        };
        return {
          faces: faces.map((list) => list.map((face) => [face.family, face.weight, face.status])),
          ours: ["400", "700"].map((weight) => width(`${weight} 20px VedeVezor`)),
          fallback: ["400", "700"].map((weight) => width(`${weight} 20px Arial`)),
          body: getComputedStyle(document.body).fontFamily,
        };
      });
      // The floor plan caption's family is served by the same two files.
      assert.deepEqual(fonts.faces, [
        [["VedeVezor", "400", "loaded"]],
        [["VedeVezor", "700", "loaded"]],
        [["Eurostile", "400", "loaded"]],
        [["Eurostile", "700", "loaded"]],
      ]);
      assert.match(fonts.body, /^"?VedeVezor"?,/);
      fonts.ours.forEach((width, i) => assert.notEqual(Math.round(width * 100), Math.round(fonts.fallback[i] * 100)));
      await page.waitForLoadState("networkidle");
      assert.deepEqual(await files.faults(), []);
      assert.deepEqual(await brokenImages(page), []);
      for (const file of [
        "/game/rodin.woff2",
        "/game/rodin-bold.woff2",
        "/game/heading-atlas.png",
        "/game/menu-microprint.png",
        "/game/help-square.png",
        "/game/help-circle.png",
      ]) {
        assert.ok(files.seen.has(file), `${file} was not requested`);
      }
      await screenshot("art-page");
    },
  },
  {
    name: "every screen kind of the content asks only for real images",
    async run({ page, harnessUrl, screenshot }) {
      const files = watchGameFiles(page);
      await page.goto(harnessUrl);
      await page.waitForFunction(() => window.__render && document.querySelector("#clock canvas"));
      const screens = await page.evaluate(() =>
        Object.entries(window.__render.content.tree.screens).map(([name, s]) => ({
          name,
          layout: s.layout,
          next: s.rows.findIndex((row) => row.label === "Next" || row.label === "Apply"),
        })),
      );
      const first = (layout) => screens.find((s) => s.layout === layout)?.name;
      const underlays = { "map-layout": first("maps"), "weapon-info": first("weapons") };
      // Every screen whose art differs from its siblings' (map lists, floor plans, weapon grids
      // and weapon info); one screen of every other layout.
      const varied = new Set(["maps", "map-layout", "weapons", "weapon-info"]);
      const layouts = new Set();
      const chosen = screens.filter((s) => varied.has(s.layout) || (!layouts.has(s.layout) && layouts.add(s.layout)));
      for (const s of chosen) {
        const underlay = underlays[s.layout]
          ? { underlay: { page: `catalog/${underlays[s.layout]}`, scroll: 0, selected: 0 } }
          : {};
        await show(page, { page: `catalog/${s.name}`, selected: Math.max(s.next, 0), scroll: 0, ...underlay });
      }
      // The pages that are not catalog screens, the Next row's arrow and the tips panel.
      for (const fields of [
        { page: "room" },
        { page: "rotation", selected: 15 },
        { page: "common" },
        { page: "tdm" },
        { page: "settings" },
        { page: "room", details: "tips" },
      ]) {
        await show(page, { selected: 0, scroll: 0, ...fields });
        if (fields.page === "rotation") await screenshot("art-next-row");
      }
      await page.waitForLoadState("networkidle");
      assert.deepEqual(await files.faults(), []);
      assert.deepEqual(await brokenImages(page), []);
      const kinds = new Set(
        [...files.seen.keys()].map((path) => path.replace(/^\/game\//, "").replace(/-?[0-9a-f]*\.(png|woff2)$/, "")),
      );
      for (const kind of ["map", "floor", "weapon", "icon", "selection-atlas"])
        assert.ok(kinds.has(kind), `no ${kind} file was requested`);
      await screenshot("art-tips");
    },
  },
];
