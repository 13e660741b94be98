// The background scene's textures: sheets of parts that the scene document (tools/scene) cuts by
// rectangle. Every part keeps to its rectangle in `SCENE_PARTS`, which the document reads, so a
// change of layout here moves the cut there too. Near-black panels, slate line work, amber
// highlights; soft parts (glows, sweeps) are white or amber on transparency for the scene to tint.
import { AMBER, AMBER_LIGHT, SLATE, SLATE_LIGHT } from "./singles.mjs";
import { el, n, path, random, svg } from "./svg.mjs";

const AMBER_PALE = "#ffe2b4";
const PANEL = "#1c2225";
const WHITE = "#ffffff";

export const MOTION_ATLAS = (k) =>
  `..-..-..-client-helper-private-lobby-motion-atlas-${String(k).padStart(3, "0")}.png`;
// The numbered images that hold the rule illustrations, two of 160 px each.
export const RULE_SHEETS = ["101.png", "102.png", "103.png", "104.png", "105.png", "106.png"];
export const RULE_COUNT = 12;

// Named parts: file and rectangle [x, y, width, height] in it.
export const SCENE_PARTS = {
  panel: ["000.png", 0, 0, 128, 64],
  glow: ["000.png", 128, 0, 64, 64],
  hatch: ["000.png", 192, 0, 64, 64],
  sweep: ["000.png", 0, 64, 256, 32],
  ring: ["000.png", 0, 96, 128, 128],
  gridTile: ["000.png", 256, 0, 64, 64],
  chevrons: ["000.png", 320, 0, 64, 32],
  readout: ["000.png", 256, 64, 128, 64],
  flat: ["000.png", 338, 42, 4, 4],
  bigRing: ["107.png", 0, 0, 256, 256],
  menuPlate: ["frame-002.png", 0, 0, 256, 40],
  bracket: ["frame-002.png", 0, 40, 24, 24],
  edgeLight: ["frame-002.png", 32, 40, 128, 4],
  optionPlate: ["frame-000.png", 0, 0, 256, 64],
  fieldPlate: ["frame-001.png", 0, 0, 512, 64],
  illustrationPlate: ["frame-003.png", 0, 0, 256, 160],
  cursorBar: [MOTION_ATLAS(1), 0, 0, 512, 36],
  cursorGlow: [MOTION_ATLAS(1), 0, 40, 512, 8],
  cursorTick: [MOTION_ATLAS(1), 0, 48, 16, 16],
  cursorFlat: [MOTION_ATLAS(1), 482, 50, 4, 4],
  pulse: [MOTION_ATLAS(2), 0, 0, 128, 128],
  trail: [MOTION_ATLAS(2), 128, 0, 256, 32],
  spark: [MOTION_ATLAS(2), 128, 32, 64, 64],
  pickerPlate: ["selection-original-003.png", 0, 0, 448, 36],
  pickerMark: ["selection-original-003.png", 448, 0, 32, 32],
};
for (let k = 0; k < RULE_COUNT; k++) {
  SCENE_PARTS[`rule${k}`] = [RULE_SHEETS[k >> 1], (k % 2) * 160, 0, 160, 160];
  SCENE_PARTS[`emblem${k}`] = ["rule-selection-original-000.png", (k % 6) * 80, Math.floor(k / 6) * 80, 80, 80];
}

const line = (x1, y1, x2, y2, stroke, opacity = 1, width = 1) =>
  el("path", {
    d: path([
      ["M", x1, y1],
      ["L", x2, y2],
    ]),
    stroke,
    "stroke-opacity": opacity,
    "stroke-width": width,
    fill: "none",
  });
const box = (x, y, w, h, fill, opacity = 1, extra = {}) =>
  el("rect", { x, y, width: w, height: h, fill, "fill-opacity": opacity, ...extra });
const outline = (x, y, w, h, stroke, opacity = 1) =>
  el("rect", {
    x: x + 0.5,
    y: y + 0.5,
    width: w - 1,
    height: h - 1,
    fill: "none",
    stroke,
    "stroke-opacity": opacity,
    "stroke-width": 1,
  });
// Corner brackets of `arm` px drawn inside the rectangle.
function brackets(x, y, w, h, arm, stroke, opacity = 1, width = 1.5) {
  const i = width / 2;
  const [l, t, r, b] = [x + i, y + i, x + w - i, y + h - i];
  const d = path([
    ["M", l, t + arm],
    ["V", t],
    ["H", l + arm],
    ["M", r - arm, t],
    ["H", r],
    ["V", t + arm],
    ["M", r, b - arm],
    ["V", b],
    ["H", r - arm],
    ["M", l + arm, b],
    ["H", l],
    ["V", b - arm],
  ]);
  return el("path", {
    d,
    fill: "none",
    stroke,
    "stroke-opacity": opacity,
    "stroke-width": width,
    "stroke-linecap": "square",
  });
}
const circle = (cx, cy, r, stroke, opacity = 1, extra = {}) =>
  el("circle", { cx, cy, r, fill: "none", stroke, "stroke-opacity": opacity, "stroke-width": 1, ...extra });
const stops = (list) =>
  list.map(([offset, colour, opacity]) => el("stop", { offset, "stop-color": colour, "stop-opacity": opacity }));
const linear = (id, list, [x1, y1, x2, y2] = [0, 0, 1, 0]) => el("linearGradient", { id, x1, y1, x2, y2 }, stops(list));
const radial = (id, list) => el("radialGradient", { id, cx: 0.5, cy: 0.5, r: 0.5 }, stops(list));
// A soft falloff: opaque at the middle, gone at the edges.
const SOFT = [
  [0, WHITE, 1],
  [0.35, WHITE, 0.42],
  [0.7, WHITE, 0.09],
  [1, WHITE, 0],
];
const RISE = [
  [0, WHITE, 0],
  [0.5, WHITE, 1],
  [1, WHITE, 0],
];

// A dial of `r` px at (cx, cy): rim, dashed inner ring, amber arc marks and ticks.
function dial(cx, cy, r) {
  const parts = [
    circle(cx, cy, r - 0.5, SLATE_LIGHT, 0.9),
    circle(cx, cy, r * 0.87, SLATE, 0.7, { "stroke-dasharray": `${n((2 * Math.PI * r * 0.87) / 48)}` }),
    circle(cx, cy, r * 0.6, AMBER_LIGHT, 0.85, {
      "stroke-width": 2,
      "stroke-dasharray": `${n((2 * Math.PI * r * 0.6) / 16)} ${n((2 * Math.PI * r * 0.6) / 48)}`,
    }),
    circle(cx, cy, r * 0.18, SLATE_LIGHT, 0.6),
  ];
  for (let k = 0; k < 72; k++) {
    const a = (k / 72) * 2 * Math.PI;
    const inner = k % 18 === 0 ? r * 0.78 : k % 2 === 0 ? r * 0.92 : r * 0.95;
    parts.push(
      line(
        cx + Math.cos(a) * inner,
        cy + Math.sin(a) * inner,
        cx + Math.cos(a) * (r - 1),
        cy + Math.sin(a) * (r - 1),
        k % 18 === 0 ? AMBER_LIGHT : SLATE_LIGHT,
        0.8,
      ),
    );
  }
  parts.push(
    line(cx - r * 0.3, cy, cx + r * 0.3, cy, SLATE_LIGHT, 0.5),
    line(cx, cy - r * 0.3, cx, cy + r * 0.3, SLATE_LIGHT, 0.5),
  );
  return parts;
}

// "000.png": panel plate, glow, hatch, light sweep, dial; at x 256 the grid tile, chevrons,
// readout bars and a white block (flat colour from the same texture).
function sceneSheet() {
  const parts = [
    box(0, 0, 128, 64, "url(#panel)", 0.9),
    outline(0, 0, 128, 64, SLATE, 0.35),
    brackets(0, 0, 128, 64, 8, AMBER_LIGHT, 0.9),
    box(6, 6, 40, 2, AMBER, 0.85),
    ...[0, 1, 2, 3].map((k) => box(6, 12 + k * 4, 14 + ((k * 11) % 20), 1, SLATE, 0.35)),
    line(6, 55.5, 122, 55.5, SLATE, 0.25),
    box(128, 0, 64, 64, "url(#glow)"),
    box(0, 64, 256, 32, "url(#sweep)", 1, { mask: "url(#sweepFall)" }),
    ...dial(64, 160, 60),
    box(336, 40, 8, 8, WHITE),
  ];
  const hatch = [];
  for (let k = -64; k < 64; k += 8) hatch.push(line(192 + k, 64, 192 + k + 64, 0, SLATE, 0.35));
  parts.push(el("g", { "clip-path": "url(#hatchClip)" }, hatch));
  // Grid tile: edges and two cross marks.
  parts.push(line(256, 0.5, 320, 0.5, SLATE, 0.5), line(256.5, 0, 256.5, 64, SLATE, 0.5));
  for (const [x, y] of [
    [256, 0],
    [288, 32],
  ])
    parts.push(
      line(x + 28, y + 32.5, x + 37, y + 32.5, SLATE_LIGHT, 0.7),
      line(x + 32.5, y + 28, x + 32.5, y + 37, SLATE_LIGHT, 0.7),
    );
  for (let k = 0; k < 3; k++) {
    parts.push(
      el("path", {
        d: path([
          ["M", 324 + k * 18, 4],
          ["L", 336 + k * 18, 16],
          ["L", 324 + k * 18, 28],
        ]),
        fill: "none",
        stroke: AMBER_LIGHT,
        "stroke-opacity": 0.95 - k * 0.2,
        "stroke-width": 2,
      }),
    );
  }
  const rng = random(104);
  for (let k = 0; k < 14; k++) {
    const h = rng.int(6, 56);
    parts.push(box(260 + k * 9, 124 - h, 6, h, k % 5 === 0 ? AMBER_LIGHT : SLATE, k % 5 === 0 ? 0.9 : 0.55));
    parts.push(box(260 + k * 9, 124 - h, 6, 1, SLATE_LIGHT, 0.8));
  }
  const defs = [
    linear(
      "panel",
      [
        [0, PANEL, 1],
        [1, "#12171a", 1],
      ],
      [0, 0, 0, 1],
    ),
    radial("glow", SOFT),
    linear("sweep", RISE),
    el(
      "mask",
      { id: "sweepFall", maskUnits: "userSpaceOnUse", x: 0, y: 64, width: 256, height: 32 },
      box(0, 64, 256, 32, "url(#fall)"),
    ),
    linear(
      "fall",
      [
        [0, WHITE, 0.5],
        [0.5, WHITE, 1],
        [1, WHITE, 0.5],
      ],
      [0, 0, 0, 1],
    ),
    el("clipPath", { id: "hatchClip" }, box(192, 0, 64, 64, WHITE)),
  ];
  return svg(512, 256, parts, defs.join(""));
}

// "107.png": the turning dial at full size, so it stays crisp at 256 px on screen.
const bigRing = () => svg(256, 256, dial(128, 128, 124));

// A menu plate of `w` × `h`: dark ground fading down, amber top edge, slate corner brackets.
function plate(id, x, y, w, h, arm) {
  return [
    box(x, y, w, h, `url(#${id})`),
    box(x, y, w, 1, AMBER_LIGHT, 0.9),
    box(x, y + h - 1, w, 1, AMBER, 0.7),
    brackets(x, y, w, h, arm, SLATE_LIGHT, 0.9),
  ];
}
const plateGradient = (id, top = 0.9, bottom = 0.75) =>
  linear(
    id,
    [
      [0, PANEL, top],
      [1, PANEL, bottom],
    ],
    [0, 0, 0, 1],
  );

// "frame-002.png": the actions menu plate, a corner bracket and an edge light.
function frameSheet() {
  const parts = [
    ...plate("plate", 0, 0, 256, 40, 10),
    el("path", { d: "M1 41H23M1 41V63M1 41L9 49", fill: "none", stroke: AMBER_LIGHT, "stroke-width": 2 }),
    box(32, 40, 128, 4, "url(#edge)"),
  ];
  return svg(
    256,
    64,
    parts,
    plateGradient("plate") +
      linear("edge", [
        [0, AMBER_LIGHT, 0],
        [0.5, AMBER_LIGHT, 1],
        [1, AMBER_LIGHT, 0],
      ]),
  );
}

// "frame-000.png": the option panel's plate, with a ruled margin and finer ticks.
function optionFrame() {
  const parts = [...plate("plate", 0, 0, 256, 64, 12), line(6.5, 6, 6.5, 58, SLATE, 0.35)];
  for (let k = 0; k < 12; k++) parts.push(line(2, 8.5 + k * 4, k % 4 === 0 ? 6 : 4, 8.5 + k * 4, SLATE, 0.5));
  return svg(256, 64, parts, plateGradient("plate", 0.92, 0.8));
}

// "frame-001.png": the rule field block, a wide plate with a scale along its foot.
function fieldFrame() {
  const parts = [
    box(0, 0, 512, 64, "url(#field)"),
    line(0, 0.5, 512, 0.5, SLATE, 0.5),
    brackets(0, 0, 512, 64, 10, AMBER_LIGHT, 0.8),
  ];
  for (let x = 8; x < 504; x += 8) parts.push(line(x + 0.5, 60, x + 0.5, x % 64 === 0 ? 54 : 58, SLATE, 0.4));
  return svg(
    512,
    64,
    parts,
    linear("field", [
      [0, "#1e2629", 0.8],
      [1, "#0c1012", 0.4],
    ]),
  );
}

// "frame-003.png": the rule illustration's plate: a bordered window with a faint grid.
function illustrationFrame() {
  const parts = [box(0, 0, 256, 160, "url(#ill)")];
  for (let x = 16; x < 256; x += 16) parts.push(line(x + 0.5, 2, x + 0.5, 158, SLATE, 0.08));
  for (let y = 16; y < 160; y += 16) parts.push(line(2, y + 0.5, 254, y + 0.5, SLATE, 0.08));
  parts.push(
    outline(0, 0, 256, 160, SLATE, 0.4),
    brackets(0, 0, 256, 160, 14, AMBER_LIGHT, 0.9, 2),
    box(96, 0, 64, 2, AMBER_LIGHT, 0.9),
  );
  return svg(
    256,
    160,
    parts,
    linear(
      "ill",
      [
        [0, "#141a1d", 0.8],
        [1, "#0c1012", 0.6],
      ],
      [0, 0, 0, 1],
    ),
  );
}

// Motion atlas 001: the cursor highlight's bar, glow line, tick marker and a white block.
function cursorSheet() {
  const parts = [
    box(0, 0, 512, 36, "url(#bar)"),
    box(0, 0, 512, 3, "url(#barTop)"),
    box(0, 0, 512, 1, AMBER_PALE, 0.9),
    box(0, 40, 512, 8, "url(#glowLine)", 1, { mask: "url(#glowFall)" }),
    el("path", { d: "M1 48L9 56L1 64Z", fill: AMBER_LIGHT }),
    line(1.5, 48, 1.5, 64, AMBER_PALE),
    box(480, 48, 8, 8, WHITE),
  ];
  const defs = [
    linear("bar", [
      [0, AMBER_LIGHT, 0.8],
      [0.5, AMBER_LIGHT, 0.55],
      [0.5, AMBER, 0.55],
      [1, AMBER, 0.2],
    ]),
    linear("barTop", [
      [0, AMBER_LIGHT, 0.95],
      [1, AMBER, 0.3],
    ]),
    linear("glowLine", [
      [0, AMBER_PALE, 1],
      [1, AMBER_PALE, 0.3],
    ]),
    el(
      "mask",
      { id: "glowFall", maskUnits: "userSpaceOnUse", x: 0, y: 40, width: 512, height: 8 },
      box(0, 40, 512, 8, "url(#rise)"),
    ),
    linear("rise", RISE, [0, 0, 0, 1]),
  ];
  return svg(512, 64, parts, defs.join(""));
}

// A tracer streak in a box of `w` × 32 at (x, y): thins and fades to the left.
const trail = (id, x, y, w) => [
  el("path", {
    d: path([
      ["M", x, y + 15],
      ["L", x + w - 16, y + 10],
      ["Q", x + w, y + 16, x + w - 16, y + 22],
      ["L", x, y + 17],
      ["Z"],
    ]),
    fill: `url(#${id})`,
  }),
  box(x, y + 15, w - 4, 2, `url(#${id}Core)`),
];
const trailGradients = (id) =>
  linear(id, [
    [0, AMBER_LIGHT, 0],
    [0.8, AMBER_LIGHT, 0.5],
    [1, AMBER_PALE, 0.9],
  ]) +
  linear(`${id}Core`, [
    [0, WHITE, 0],
    [1, WHITE, 0.95],
  ]);
// A four-point spark of `r` px at (cx, cy), turned by `angle` degrees, with a soft halo.
const spark = (cx, cy, r, angle = 0) => [
  el("circle", { cx, cy, r, fill: "url(#halo)" }),
  el("path", {
    d: path([
      ["M", cx, cy - r * 0.88],
      ["L", cx + r * 0.09, cy - r * 0.09],
      ["L", cx + r * 0.88, cy],
      ["L", cx + r * 0.09, cy + r * 0.09],
      ["L", cx, cy + r * 0.88],
      ["L", cx - r * 0.09, cy + r * 0.09],
      ["L", cx - r * 0.88, cy],
      ["L", cx - r * 0.09, cy - r * 0.09],
      ["Z"],
    ]),
    fill: WHITE,
    "fill-opacity": 0.9,
    transform: `rotate(${angle} ${cx} ${cy})`,
  }),
];
const halo = radial("halo", [
  [0, WHITE, 0.7],
  [0.3, WHITE, 0.2],
  [1, WHITE, 0],
]);

// Motion atlas 002: the background's moving sprites on one texture, so they draw together: the
// pulse (a soft ring that the scene grows and fades), a tracer streak and a spark.
function pulseSheet() {
  const parts = [
    box(0, 0, 128, 128, "url(#ring)"),
    circle(64, 64, 58, WHITE, 0.7, { "stroke-width": 1.5 }),
    circle(64, 64, 50, WHITE, 0.35, { "stroke-dasharray": "4 6" }),
    ...trail("trail", 128, 0, 256),
    ...spark(160, 64, 32),
  ];
  const defs =
    radial("ring", [
      [0, WHITE, 0],
      [0.7, WHITE, 0],
      [0.88, WHITE, 0.45],
      [1, WHITE, 0],
    ]) +
    trailGradients("trail") +
    halo;
  return svg(384, 128, parts, defs);
}

// Motion atlas 122: the tracer in four lengths, frames of a shot's motion, one a row.
function trailFrames() {
  const parts = [64, 128, 192, 256].flatMap((w, k) => trail("trail", 0, k * 32, w));
  return svg(256, 128, parts, trailGradients("trail"));
}

// Motion atlas 159: the spark in four frames, growing and turning.
function sparkFrames() {
  const parts = [0, 1, 2, 3].flatMap((k) => spark(32 + k * 64, 32, 14 + k * 6, k * 15));
  return svg(256, 64, parts, halo);
}

// "selection-original-003.png": the picker's row plate and its chosen-row mark.
function pickerSheet() {
  const parts = [
    box(0, 0, 448, 36, "url(#row)"),
    box(0, 0, 3, 36, SLATE_LIGHT, 0.8),
    line(0, 35.5, 448, 35.5, SLATE, 0.4),
    ...[0, 1, 2].map((k) => box(424 + k * 6, 15, 3, 6, SLATE, 0.3)),
    circle(464, 16, 11, AMBER_LIGHT, 1, { "stroke-width": 2 }),
    el("path", {
      d: "M458 16.5L462.5 21L471 11",
      fill: "none",
      stroke: AMBER_LIGHT,
      "stroke-width": 2.2,
      "stroke-linecap": "square",
    }),
  ];
  return svg(
    512,
    64,
    parts,
    linear("row", [
      [0, PANEL, 0.85],
      [1, PANEL, 0.55],
    ]),
  );
}

// A rule diagram in a box of `s` px at (x, y): twelve kinds, built from four motifs (rings of a
// held zone, two sides and a line, radiating routes, scattered objectives in a frame).
function ruleDiagram(k, x, y, s) {
  const u = s / 80;
  const at = (px, py) => [x + px * u, y + py * u];
  const w = Math.max(1, u);
  const rng = random(400 + k);
  const parts = [
    outline(x + 2 * u, y + 2 * u, 76 * u, 76 * u, SLATE, 0.6),
    brackets(x + 2 * u, y + 2 * u, 76 * u, 76 * u, 6 * u, AMBER_LIGHT, 1, 1.5 * w),
  ];
  const shape = k % 4;
  const variant = Math.floor(k / 4);
  if (shape === 0) {
    for (let r = 8; r < 34; r += 8)
      parts.push(circle(...at(40, 40), r * u, r === 8 ? AMBER_LIGHT : SLATE_LIGHT, 0.9, { "stroke-width": w }));
    for (let v = 0; v <= variant; v++)
      parts.push(box(...at(37 + (v - variant / 2) * 10, 37), 6 * u, 6 * u, AMBER_LIGHT));
  }
  if (shape === 1) {
    parts.push(box(...at(14, 30), 22 * u, 20 * u, AMBER, 0.8), box(...at(44, 30), 22 * u, 20 * u, SLATE, 0.8));
    parts.push(line(...at(40, 12), ...at(40, 68), SLATE_LIGHT, 0.9, w));
    for (let v = 0; v <= variant; v++)
      parts.push(
        el("path", {
          d: path([
            ["M", ...at(22 + v * 6, 58)],
            ["L", ...at(28 + v * 6, 62)],
            ["L", ...at(22 + v * 6, 66)],
          ]),
          fill: "none",
          stroke: AMBER_LIGHT,
          "stroke-width": w,
        }),
      );
  }
  if (shape === 2) {
    const arms = 3 + variant;
    for (let a = 0; a < arms; a++) {
      const t = (a / arms) * 2 * Math.PI + k;
      parts.push(line(...at(40, 40), ...at(40 + Math.cos(t) * 28, 40 + Math.sin(t) * 28), AMBER_LIGHT, 1, 1.5 * w));
      parts.push(
        circle(...at(40 + Math.cos(t) * 30, 40 + Math.sin(t) * 30), 2.5 * u, SLATE_LIGHT, 1, { "stroke-width": w }),
      );
    }
    parts.push(circle(...at(40, 40), 6 * u, SLATE_LIGHT, 1, { "stroke-width": w }));
  }
  if (shape === 3) {
    for (let m = 0; m < 6; m++)
      parts.push(box(...at(rng.int(12, 60), rng.int(12, 60)), 6 * u, 6 * u, m === 0 ? AMBER_LIGHT : SLATE_LIGHT, 0.9));
    parts.push(
      outline(...at(24 - variant * 4, 24 - variant * 4), (32 + variant * 8) * u, (32 + variant * 8) * u, AMBER, 0.9),
    );
  }
  return parts;
}

// "rule-selection-original-000.png": the twelve rule emblems, 80 px each, six a row.
function ruleEmblems() {
  const parts = [];
  for (let k = 0; k < RULE_COUNT; k++) parts.push(...ruleDiagram(k, (k % 6) * 80, Math.floor(k / 6) * 80, 80));
  return svg(480, 160, parts);
}

// "101.png" to "106.png": the same diagrams at the size the illustration panel shows them.
const ruleSheet = (first) => () =>
  svg(320, 160, [...ruleDiagram(first, 0, 0, 160), ...ruleDiagram(first + 1, 160, 0, 160)]);

// The renderer draws many files in one document, so each file's ids get a prefix of their own.
const scoped = (prefix, draw) => () =>
  draw()
    .replace(/id="([^"]+)"/g, `id="${prefix}-$1"`)
    .replace(/url\(#([^)]+)\)/g, `url(#${prefix}-$1)`);

// File name → drawing.
const DRAWINGS = {
  "000.png": sceneSheet,
  "107.png": bigRing,
  "frame-000.png": optionFrame,
  "frame-001.png": fieldFrame,
  "frame-002.png": frameSheet,
  "frame-003.png": illustrationFrame,
  [MOTION_ATLAS(1)]: cursorSheet,
  [MOTION_ATLAS(2)]: pulseSheet,
  [MOTION_ATLAS(122)]: trailFrames,
  [MOTION_ATLAS(159)]: sparkFrames,
  "selection-original-003.png": pickerSheet,
  "rule-selection-original-000.png": ruleEmblems,
  ...Object.fromEntries(RULE_SHEETS.map((file, i) => [file, ruleSheet(i * 2)])),
};
export const SCENE_ART = Object.fromEntries(
  Object.entries(DRAWINGS).map(([file, draw], k) => [file, scoped(`scene${k}`, draw)]),
);
