// The background scene in the real browser: it starts behind the page, its two drawing paths
// give the same pixels, the colour and blend rules hold on a small target, and on the screens
// that the scene underlines its highlight lies under the row the page shows selected
// (screenshots kept for a person to look at).
import assert from "node:assert/strict";
import { decodePng } from "../../tools/art/png.mjs";

const NOW = 1_700_000_000_000;

// A session state as the host sends it; `fields` override.
function state(fields) {
  return {
    page: "room",
    revision: 1,
    context: null,
    epoch: NOW,
    server_time: NOW,
    selected: 0,
    scroll: 0,
    base_revision: 1,
    draft: { name: "Evening games", password_length: 0, condition: 0, comment: "" },
    rotation: Array.from({ length: 6 }, (_, i) => ({ rule: i % 3, map: i + 1, vossel: i % 2 === 0 })),
    ...fields,
  };
}

// Scene values for the frame tests: page-driven state at `ms` after its epoch.
const cue = (fields) => ({
  page: "",
  index: 0,
  lines: 1,
  epoch: NOW,
  scroll: 0,
  rotationIndex: 0,
  rotationScroll: 0,
  actionCount: 2,
  illustration: -1,
  ...fields,
});
const picker = (fields) => ({
  selected: 3,
  previous: 2,
  direction: 1,
  count: 10,
  anchor: 2,
  marked: 4,
  map: false,
  epoch: NOW,
  offset: 0,
  ...fields,
});
const SCENARIOS = [
  ["nothing yet", { cue: null }, 0],
  ["room row 3, intro", { cue: cue({ page: "room", index: 3, lines: 2 }) }, 150],
  ["room row 0, steady", { cue: cue({ page: "room", index: 0 }) }, 4000],
  ["settings", { cue: cue({ page: "settings", index: 2 }) }, 900],
  ["tdm", { cue: cue({ page: "tdm", index: 1 }) }, 200],
  ["common", { cue: cue({ page: "common", index: 4, scroll: 1 }) }, 1200],
  [
    "rotation, rules picker moving",
    { cue: cue({ page: "rotation", index: 2, illustration: 2 }), picker: picker() },
    60,
  ],
  [
    "rotation, map picker",
    {
      cue: cue({ page: "rotation", index: 6, scroll: 1 }),
      picker: picker({ map: true, anchor: 5, previous: null, direction: 0 }),
    },
    5000,
  ],
  [
    "actions above",
    { cue: cue({ page: "catalog/actions", index: 1, rotationIndex: 7, rotationScroll: 1, actionCount: 3 }) },
    700,
  ],
  [
    "options",
    {
      cue: cue({ page: "rotation", index: 1 }),
      option: { anchor: 1, count: 3, selected: 2, scroll: 0, epoch: NOW, offset: 0 },
    },
    80,
  ],
  ["late background", { cue: cue({ page: "room", index: 4 }) }, 3_600_000],
];

// Draws every scenario with the straightforward and the batched player on canvases of their own
// and returns, per scenario, whether the pixels match, the draw calls and the GL error state.
async function compareScenarios(page) {
  return page.evaluate(
    async ({ scenarios, now }) => {
      const { naive, batched } = await window.__scene.playerPair();
      const read = ({ gl }) => {
        const pixels = new Uint8Array(1280 * 720 * 4);
        gl.readPixels(0, 0, 1280, 720, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
        return pixels;
      };
      return scenarios.map(([name, fields, ms]) => {
        const values = { sceneEpoch: now, sceneOffset: 0, cue: null, picker: null, option: null, ...fields };
        const a = naive.player.frame(values, now + ms);
        const pa = read(naive);
        const b = batched.player.frame(values, now + ms);
        const pb = read(batched);
        let differing = 0;
        let lit = 0;
        for (let i = 0; i < pa.length; i += 1) {
          if (pa[i] !== pb[i]) differing += 1;
          if (i % 4 !== 3 && pa[i] > 12) lit += 1;
        }
        return { name, a, b, differing, lit, errors: [naive.gl.getError(), batched.gl.getError()] };
      });
    },
    { scenarios: SCENARIOS, now: NOW },
  );
}

// Every scenario drawn on a screen-sized canvas and on one of the reduced resolution; per
// scenario, the largest difference in brightness between a block of the reduced frame (8 × 8 of
// its pixels) and the part of the full frame it covers. Lines one pixel thick land on one pixel
// or the next, which a block evens out; a band clipped in the wrong place or a picture drawn at
// the wrong scale shows as blocks tens of levels apart.
async function compareResolutions(page) {
  return page.evaluate(
    async ({ scenarios, now }) => {
      const scale = window.__scene.softwarePaint.resolution;
      const make = async (width, height) => {
        const canvas = document.createElement("canvas");
        canvas.width = width;
        canvas.height = height;
        return { player: await window.__scene.createScenePlayer(canvas), gl: canvas.getContext("webgl") };
      };
      const full = await make(1280, 720);
      const reduced = await make(Math.round(1280 * scale), Math.round(720 * scale));
      // Mean brightness of the blocks of `size` pixels, rows of blocks from the bottom.
      const blocks = ({ gl }, size) => {
        const [width, height] = [gl.drawingBufferWidth, gl.drawingBufferHeight];
        const pixels = new Uint8Array(width * height * 4);
        gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
        const means = [];
        for (let by = 0; by + size <= height; by += size) {
          for (let bx = 0; bx + size <= width; bx += size) {
            let sum = 0;
            for (let y = by; y < by + size; y += 1) {
              for (let i = (y * width + bx) * 4; i < (y * width + bx + size) * 4; i += 4) {
                sum += pixels[i] + pixels[i + 1] + pixels[i + 2];
              }
            }
            means.push(sum / (3 * size * size));
          }
        }
        return means;
      };
      return scenarios.map(([name, fields, ms]) => {
        const values = { sceneEpoch: now, sceneOffset: 0, cue: null, picker: null, option: null, ...fields };
        full.player.frame(values, now + ms);
        reduced.player.frame(values, now + ms);
        const big = blocks(full, Math.round(8 / scale));
        const small = blocks(reduced, 8);
        const worst = small.reduce((most, mean, i) => Math.max(most, Math.abs(mean - big[i])), 0);
        return { name, blocks: small.length, worst, errors: [full.gl.getError(), reduced.gl.getError()] };
      });
    },
    { scenarios: SCENARIOS, now: NOW },
  );
}

// A small fixture scene on a 128 × 72 target (a tenth of the screen): untextured quads under the
// three blend modes, a group tint and a hidden subtree.
async function drawFixture(page, batched) {
  return page.evaluate(async (batched) => {
    const { SceneGl, ScenePlayer, format } = window.__scene;
    const { BLEND, FLAG, NODE_TYPE, OP } = format;
    const rect = (id, parent, at, size, colour, keys = {}) => ({
      id,
      parent,
      flags: NODE_TYPE.rect,
      vertices: [at],
      size,
      colors: [colour],
      ...keys,
    });
    const empty = ["selection", "rule", "common", "rotation", "action", "picker", "option", "illustration"];
    const doc = {
      textures: {},
      tracks: [{ node: 10, steps: [{ op: OP.set, ticks: 0, visible: false }] }],
      rotationFrame: [],
      nodes: [
        rect(1, 0, [0, 0], [640, 360], [255, 0, 0, 128]),
        rect(2, 0, [320, 0], [640, 360], [0, 255, 0, 64], { blend: BLEND.add }),
        rect(3, 0, [0, 360], [640, 360], [255, 255, 255, 128]),
        rect(4, 0, [320, 360], [640, 360], [0, 0, 255, 128], { blend: BLEND.subtract }),
        { id: 5, parent: 0, flags: FLAG.fullScale, vertices: [[960, 0]], colors: [[64, 64, 64, 128]] },
        rect(6, 5, [0, 0], [320, 360], [255, 255, 255, 128]),
        { id: 10, parent: 0, flags: NODE_TYPE.group, vertices: [[0, 0]] },
        rect(11, 10, [0, 0], [1280, 720], [255, 255, 255, 128]),
      ],
      ...Object.fromEntries(
        empty.flatMap((g) => [
          [`${g}Nodes`, []],
          [`${g}Presets`, {}],
        ]),
      ),
    };
    const canvas = document.createElement("canvas");
    canvas.width = 128;
    canvas.height = 72;
    const scene = SceneGl.create(canvas);
    const player = new ScenePlayer(doc, scene, batched);
    const stats = player.frame({ sceneEpoch: 0, sceneOffset: 0, cue: null, picker: null, option: null }, 0);
    const gl = canvas.getContext("webgl");
    const pixel = (x, y) => {
      const out = new Uint8Array(4);
      gl.readPixels(x, 71 - y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, out);
      return [...out.slice(0, 3)];
    };
    return {
      stats,
      error: gl.getError(),
      pixels: {
        red: pixel(10, 10),
        added: pixel(40, 10),
        greenOnBlack: pixel(80, 10),
        quarter: pixel(110, 10),
        white: pixel(10, 50),
        subtracted: pixel(40, 50),
        black: pixel(110, 50),
      },
    };
  }, batched);
}

const close = (actual, expected) => actual.every((v, i) => Math.abs(v - expected[i]) <= 1);

// The background below the clock and above the notice line, as pixels.
async function background(page) {
  const { rgba } = decodePng(await page.screenshot({ clip: { x: 0, y: 120, width: 1280, height: 380 } }));
  return rgba;
}
const samePixels = (a, b) => a.length === b.length && a.every((value, i) => value === b[i]);

// What the page's own scene canvas shows under each row that the page marks selected: its
// warmth (mean red over blue: the highlights are amber on a slate background) inside the row
// and one row height above and below it; and the canvas's GL error state.
async function warmthUnderSelection(page) {
  return page.evaluate(() => {
    const canvas = document.querySelector("canvas.weapon-motion");
    const gl = canvas.getContext("webgl");
    const { width, height } = canvas;
    const pixels = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    const origin = canvas.getBoundingClientRect();
    // Canvas pixels per page pixel: a canvas of a reduced resolution is scaled up to the screen.
    const scale = width / origin.width;
    const warmth = (left, top, w, h) => {
      let sum = 0;
      let count = 0;
      for (let y = Math.max(0, top); y < Math.min(height, top + h); y += 1) {
        for (let x = Math.max(0, left); x < Math.min(width, left + w); x += 1) {
          const i = ((height - 1 - y) * width + x) * 4;
          sum += Math.max(0, pixels[i] - pixels[i + 2]);
          count += 1;
        }
      }
      return count === 0 ? 0 : sum / count;
    };
    const rows = [...document.querySelectorAll("#app .selected")]
      .filter((row) => row.getClientRects().length > 0)
      .map((row) => {
        const box = row.getBoundingClientRect();
        const [x, y, w, h] = [box.x - origin.x, box.y - origin.y, box.width, box.height].map((v) =>
          Math.round(v * scale),
        );
        return {
          row: row.className,
          inside: warmth(x, y, w, h),
          above: warmth(x, y - h, w, h),
          below: warmth(x, y + h, w, h),
        };
      });
    return { error: gl.getError(), rows };
  });
}

export const tests = [
  {
    name: "the scene starts behind the page and draws the background",
    async run({ page, pageUrl, screenshot }) {
      const logged = [];
      page.on("console", (message) => logged.push(message.text()));
      await page.goto(pageUrl);
      await page.waitForSelector("#app > .backdrop > canvas.weapon-motion");
      await page.waitForTimeout(500);
      const box = await page.evaluate(() => {
        const r = document.querySelector(".weapon-motion").getBoundingClientRect();
        return [r.width, r.height, getComputedStyle(document.querySelector(".weapon-motion")).pointerEvents];
      });
      assert.deepEqual(box, [1280, 720, "none"]);
      // What a failed start logs: its own texts or an image decoding error.
      const failure = /Original menu background|Background (shader|program) failed|EncodingError|cannot be decoded/;
      assert.ok(!logged.some((text) => failure.test(text)), logged.join(" | "));
      const { width, rgba } = decodePng(await screenshot("scene-page-start"));
      // The ground is not plain black: the grid, panels and sweeps are drawn.
      let lit = 0;
      for (let i = 0; i < rgba.length; i += 4) if (rgba[i] + rgba[i + 1] + rgba[i + 2] > 30) lit += 1;
      assert.ok(lit > (width * 720) / 50, `only ${lit} lit pixels`);
    },
  },
  {
    name: "the scene holds still with reduced motion or ?scene=still, moves again without, and ?scene=off starts none",
    async run({ page, pageUrl }) {
      const settle = () => page.waitForTimeout(2_000);
      await page.emulateMedia({ reducedMotion: "reduce" });
      await page.goto(pageUrl);
      await page.waitForSelector("canvas.weapon-motion");
      await settle();
      const still = await background(page);
      await settle();
      assert.ok(samePixels(still, await background(page)), "the background moved with reduced motion");
      await page.emulateMedia({ reducedMotion: "no-preference" });
      await settle();
      assert.ok(!samePixels(still, await background(page)), "the background stayed still without reduced motion");

      await page.goto(`${pageUrl}?scene=still`);
      await page.waitForSelector("canvas.weapon-motion");
      await settle();
      const chosen = await background(page);
      await settle();
      assert.ok(samePixels(chosen, await background(page)), "the background moved with ?scene=still");

      await page.goto(`${pageUrl}?scene=off`);
      await settle();
      assert.equal(await page.locator("canvas.weapon-motion").count(), 0);
    },
  },
  {
    name: "scene: batched drawing gives the same pixels as one draw per quad, with far fewer calls",
    async run({ page, harnessUrl }) {
      await page.goto(harnessUrl);
      const results = await compareScenarios(page);
      for (const { name, a, b, differing, lit, errors } of results) {
        assert.deepEqual(errors, [0, 0], name);
        assert.equal(differing, 0, `${name}: ${differing} bytes differ`);
        assert.ok(lit > 10_000, `${name}: the frame is nearly black`);
        assert.deepEqual([a.nodes, a.quads], [b.nodes, b.quads], name);
        assert.equal(a.drawCalls, a.quads, name);
        assert.ok(b.drawCalls * 5 <= a.drawCalls, `${name}: ${b.drawCalls} batched vs ${a.drawCalls} calls`);
      }
    },
  },
  {
    name: "scene: the reduced resolution draws the same picture, the pickers' band clipped in its place",
    async run({ page, harnessUrl }) {
      await page.goto(harnessUrl);
      // Drawn right, every scenario stays within 20 levels; with the band clipped at the full
      // screen's coordinates the pickers' scenarios are 38 and 49 apart.
      for (const { name, blocks, worst, errors } of await compareResolutions(page)) {
        assert.deepEqual(errors, [0, 0], name);
        assert.equal(blocks, 80 * 45, name);
        assert.ok(worst <= 25, `${name}: a block ${worst.toFixed(1)} levels apart`);
      }
    },
  },
  {
    name: "scene: colours and blend modes on a small target, both paths",
    async run({ page, harnessUrl }) {
      await page.goto(harnessUrl);
      for (const batched of [false, true]) {
        const { stats, error, pixels } = await drawFixture(page, batched);
        assert.equal(error, 0);
        assert.equal(stats.quads, 5);
        const expected = {
          red: [255, 0, 0],
          added: [255, 128, 0],
          greenOnBlack: [0, 128, 0],
          quarter: [64, 64, 64],
          white: [255, 255, 255],
          subtracted: [255, 255, 0],
          black: [0, 0, 0],
        };
        for (const [key, value] of Object.entries(expected)) {
          assert.ok(close(pixels[key], value), `${batched ? "batched" : "naive"} ${key}: ${pixels[key]} vs ${value}`);
        }
      }
    },
  },
  {
    name: "scene: a canvas without WebGL fails the start with the page's text",
    async run({ page, harnessUrl }) {
      await page.goto(harnessUrl);
      const message = await page.evaluate(async () => {
        const canvas = document.createElement("canvas");
        canvas.getContext("2d");
        try {
          await window.__scene.createScenePlayer(canvas);
          return "started";
        } catch (error) {
          return error.message;
        }
      });
      assert.equal(message, "Original menu background requires WebGL");
    },
  },
  ...[
    ["", false],
    [" at the reduced resolution of a page painted without a GPU", true],
  ].map(([where, reduced]) => ({
    name: `scene screenshots${where}: the highlight under the selected rows of the room, the rotation, the actions and the pickers`,
    async run({ page, harnessUrl, screenshot }) {
      await page.clock.install({ time: NOW });
      await page.goto(harnessUrl);
      await page.evaluate((r) => window.__render.startScene(r ? window.__scene.softwarePaint.resolution : 1), reduced);
      const suffix = reduced ? "-reduced" : "";
      // [name, state, the rows the page marks selected: the list's, and the rotation row under
      // an actions menu or a picker]
      const shots = [
        ["scene-room", state({ page: "room", selected: 2 }), 1],
        ["scene-rotation", state({ page: "rotation", selected: 3 }), 1],
        [
          "scene-actions",
          state({
            page: "catalog/actions",
            selected: 1,
            choices: [0, 1, 2],
            underlay: { page: "rotation", selected: 5, scroll: 0 },
          }),
          2,
        ],
        [
          "scene-rules-picker",
          state({
            page: "catalog/rules",
            selected: 2,
            rotation_frame: { selected: 1, scroll: 0 },
            underlay: { page: "rotation", selected: 1, scroll: 0 },
          }),
          2,
        ],
        [
          "scene-maps-picker",
          state({
            page: "catalog/maps-1",
            selected: 1,
            rotation_frame: { selected: 2, scroll: 0 },
            underlay: { page: "rotation", selected: 2, scroll: 0 },
          }),
          2,
        ],
      ];
      for (const [i, [name, menu, selectedRows]] of shots.entries()) {
        // A new revision each time: the cue follows changed states only.
        await page.evaluate((m) => window.__render.apply(m), { ...menu, revision: i + 2 });
        // Past the 333 ms intro: the highlights are steady.
        await page.clock.runFor(600);
        await screenshot(name + suffix);
        const { error, rows } = await warmthUnderSelection(page);
        assert.equal(error, 0, name);
        assert.equal(rows.length, selectedRows, `${name}: selected rows ${rows.map((r) => r.row).join(" | ")}`);
        // Under the row an amber bar; above and below it the slate background, or at most the
        // edge of the bar's glow.
        for (const { row, inside, above, below } of rows) {
          const where = `${name}, ${row}: ${inside.toFixed(1)} inside, ${above.toFixed(1)} above, ${below.toFixed(1)} below`;
          assert.ok(inside >= 20, `no highlight under the row (${where})`);
          assert.ok(Math.max(above, below) * 2.5 <= inside, `the highlight is not on the row (${where})`);
        }
      }
    },
  })),
];
