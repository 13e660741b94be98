// The scene document: an animated tactical background (grid, drifting panels, a turning ring,
// light sweeps) and the node groups with their presets that the scene cues drive.
import { readFileSync } from "node:fs";
import { random } from "../art/svg.mjs";
import { MOTION_ATLAS, RULE_COUNT, RULE_SHEETS, SCENE_PARTS } from "../art/scene.mjs";
import { BLEND, FLAG, NODE_TYPE, OP, TURN } from "./format.mjs";

const {
  group: GROUP,
  rect: RECT,
  sprite: SPRITE,
  quad: QUAD,
  colourQuad: COLOUR_QUAD,
  quadUv8: QUAD_UV8,
  pass: PASS,
} = NODE_TYPE;
const { fullScale: FULL_SCALE, fullScaleAlt: FULL_SCALE_ALT, keepColours: KEEP } = FLAG;
const { add: ADD, addAlt: ADD_ALT, subtract: SUBTRACT } = BLEND;
const NEUTRAL = [128, 128, 128, 128];

// Texture records: mostly whole files, so that neighbouring quads share one texture and draw
// together; the glow and the sweep are crops of their own.
export const TEXTURES = {
  1: ["000.png", 0, 0, 512, 256],
  2: ["000.png", 128, 0, 64, 64],
  3: ["000.png", 0, 64, 256, 32],
  4: ["107.png", 0, 0, 256, 256],
  101: ["frame-002.png", 0, 0, 256, 64],
  102: ["frame-000.png", 0, 0, 256, 64],
  103: ["frame-001.png", 0, 0, 512, 64],
  104: ["frame-003.png", 0, 0, 256, 160],
  201: [MOTION_ATLAS(1), 0, 0, 512, 64],
  202: [MOTION_ATLAS(2), 0, 0, 384, 128],
  301: ["selection-original-003.png", 0, 0, 512, 64],
  ...Object.fromEntries(RULE_SHEETS.map((file, k) => [501 + k, [file, 0, 0, 320, 160]])),
};

// Named parts of the art (tools/art/scene.mjs) as a texture id and the rectangle in it: a crop
// that is exactly the part, else the record of the whole file.
const REGIONS = Object.fromEntries(
  Object.entries(SCENE_PARTS).flatMap(([name, [file, x, y, w, h]]) => {
    const records = Object.entries(TEXTURES).filter(
      ([, t]) => t[0] === file && t[1] <= x && t[2] <= y && x + w <= t[1] + t[3] && y + h <= t[2] + t[4],
    );
    const [id, t] = records.find(([, t]) => t[1] === x && t[2] === y && t[3] === w && t[4] === h) ?? records[0] ?? [];
    return id === undefined ? [] : [[name, [Number(id), x - t[1], y - t[2], w, h]]];
  }),
);

// A region as the texture and four-number uv of a node.
const cut = (name) => {
  const [texture, x, y, w, h] = REGIONS[name];
  return { texture, uv: [x, y, x + w, y + h] };
};

const node = (id, parent, flags, keys = {}) => ({ id, parent, flags, ...keys });
const group = (id, parent, at, keys = {}) =>
  node(id, parent, GROUP | FULL_SCALE, { vertices: [at], colors: [[255, 255, 255, 128]], ...keys });
const rect = (id, parent, at, size, colour, keys = {}) =>
  node(id, parent, RECT, { vertices: [at], size, colors: [colour], ...keys });
const sprite = (id, parent, region, at, size, keys = {}) =>
  node(id, parent, SPRITE, { vertices: [at], size, ...cut(region), colors: [NEUTRAL], ...keys });
const corners = (x, y, w, h) => [
  [x, y],
  [x + w, y],
  [x + w, y + h],
  [x, y + h],
];
const set = (keys) => ({ op: OP.set, ticks: 0, ...keys });
const move = (ticks, keys) => ({ op: OP.move, ticks, ...keys });
const wait = (ticks) => ({ op: OP.wait, ticks });
const track = (target, steps, loop = true) => ({ node: target, steps, loop });

// The page-driven groups: the root id of each, the id offsets of their copies and the preset
// keys the page's cues name. The generator writes them beside the document as named constants
// (scene-ids.ts), so that the page addresses nodes and presets by these names only.
const BASE = {
  selection: 3001,
  rule: 4001,
  common: 7001,
  rotation: 8001,
  action: 9001,
  illustration: 14001,
  picker: 15001,
  option: 18001,
};
// The picker's row plates: nine copies 128 ids apart, then its cursor copy.
const PICKER_ROWS = 9;
const PICKER_ROW_STEP = 128;
const COPY = { ruleFrame: 2000, ruleCursor: 1000, actionCursor: 1000, optionCursor: 1000, pickerCursor: 2000 };
// Each group's nodes and the offsets of its copies, in drawing order after the background.
export const GROUP_COPIES = [
  ["selectionNodes", [0]],
  ["ruleNodes", [COPY.ruleFrame, 0, COPY.ruleCursor]],
  ["commonNodes", [0]],
  ["rotationNodes", [0]],
  ["actionNodes", [0, COPY.actionCursor]],
  ["pickerNodes", [...Array.from({ length: PICKER_ROWS }, (_, k) => PICKER_ROW_STEP * k), COPY.pickerCursor]],
  ["optionNodes", [0, COPY.optionCursor]],
  ["illustrationNodes", [0]],
];
// The nodes the cues show, hide and place: the roots of the groups and of their copies, and the
// picker's row mark.
export const ROOT = {
  selection: BASE.selection,
  ruleField: BASE.rule,
  ruleCursor: BASE.rule + COPY.ruleCursor,
  ruleFrame: BASE.rule + COPY.ruleFrame,
  common: BASE.common,
  rotation: BASE.rotation,
  actionFrame: BASE.action,
  actionCursor: BASE.action + COPY.actionCursor,
  illustration: BASE.illustration,
  pickerRow: BASE.picker,
  pickerMark: BASE.picker + 14,
  pickerCursor: BASE.picker + COPY.pickerCursor,
  optionFrame: BASE.option,
  optionCursor: BASE.option + COPY.optionCursor,
};
export const COPIES = { ...COPY, pickerRows: PICKER_ROWS, pickerRowStep: PICKER_ROW_STEP };

// Preset keys by group; a highlight has two, [intro, steady].
const PANEL_CURSOR = ["74e7e4", "9e2003"];
export const PRESET = {
  selection: {
    firstRows: ["b3d4e8", "5230ff"],
    row2: ["b5d4e8", "523107"],
    row3OneLine: ["53aee4", "c41959"],
    row3TwoLines: ["53aee5", "c4195a"],
    row3MoreLines: ["b4d4e8", "523103"],
    row4: ["b554e8", "523105"],
  },
  rule: {
    field: "b24e81",
    frame: "8517c5",
    tdmCursor: ["4ea2f8", "8a6f6a"],
    settingsRow2Cursor: ["4ea2ac", "893f6a"],
    settingsCursor: ["4ea2b0", "894f6a"],
  },
  common: { cursor: ["4ea378", "8c6f6a"] },
  rotation: { nextCursor: ["4ea238", "876f6a"], cursor: ["4ea22c", "873f6a"] },
  action: { twoBelow: "eb9fa7", twoAbove: "eba3a7", threeBelow: "e57ae4", threeAbove: "e57ae5", cursor: PANEL_CURSOR },
  picker: { rowSelected: "3c0262", rowOther: "804bad", cursor: ["502857", "808efc"] },
  option: {
    twoBelow: "ede714",
    twoAbove: "edeb14",
    threeBelow: "ede715",
    threeAbove: "edeb15",
    fourBelow: "c0bb76",
    fourAbove: "c0bb77",
    cursor: PANEL_CURSOR,
  },
  illustration: { backdrop: "2b7872" },
};

// One illustration per rule, in the order of content/rules.json, which owns the rules and their
// ids; the k-th is drawn from the art's k-th diagram ("rule" + k).
const ILLUSTRATION_KEYS = [
  "0008cd",
  "0158cd",
  "0150f3",
  "011470",
  "015605",
  "220ea5",
  "1794ad",
  "22d605",
  "0154cd",
  "cc39e6",
  "2a9470",
  "2a0ca5",
];
const RULE_IDS = JSON.parse(readFileSync(new URL("../../content/rules.json", import.meta.url), "utf8")).rules.map(
  (rule) => rule.id,
);
if (RULE_IDS.length !== ILLUSTRATION_KEYS.length || RULE_COUNT !== ILLUSTRATION_KEYS.length) {
  throw new Error(
    `${RULE_IDS.length} rules, ${RULE_COUNT} rule diagrams and ${ILLUSTRATION_KEYS.length} illustrations: one each`,
  );
}
// [rule id, illustration preset key], in the rules' order.
export const ILLUSTRATION_BY_RULE = RULE_IDS.map((id, k) => [id, ILLUSTRATION_KEYS[k]]);

function background(rng) {
  const nodes = [];
  const tracks = [];
  // Root 1: ground and grid.
  nodes.push(node(1, 0, GROUP, { vertices: [[0, 0]], colors: [NEUTRAL] }));
  nodes.push(
    node(2, 1, COLOUR_QUAD, {
      vertices: corners(0, 0, 1280, 720),
      colors: [
        [14, 19, 22, 128],
        [6, 8, 9, 128],
        [18, 24, 27, 128],
        [6, 8, 9, 128],
      ],
    }),
  );
  nodes.push(group(3, 1, [0, 0]));
  let id = 10;
  for (let x = 0; x <= 1280; x += 40)
    nodes.push(rect(id++, 3, [x, 0], [1, 720], [90, 102, 106, x % 200 === 0 ? 34 : 16]));
  for (let y = 0; y <= 720; y += 40)
    nodes.push(rect(id++, 3, [0, y], [1280, 1], [90, 102, 106, y % 200 === 0 ? 34 : 16]));
  nodes.push(group(70, 1, [0, 0], { colors: [[160, 170, 172, 60]], flags: GROUP | FULL_SCALE_ALT }));
  for (let k = 0; k < 12; k++) {
    nodes.push(sprite(71 + k, 70, "gridTile", [80 * (k % 6) * 2 + 40, 80 + 240 * Math.floor(k / 6)], [64, 64]));
  }
  tracks.push(
    track(70, [
      set({ colors: [[160, 170, 172, 40]] }),
      move(900, { colors: [[160, 170, 172, 90]] }),
      move(900, { colors: [[160, 170, 172, 40]] }),
    ]),
  );

  // Root 1001: readouts, drifting panels, the ring. Quads of one texture are kept together in
  // drawing order, so that they draw in one call.
  nodes.push(node(1001, 0, GROUP, { vertices: [[0, 0]], colors: [NEUTRAL] }));
  // Readout columns: a pass-through node whose children draw with the parent's transform.
  nodes.push(node(1120, 1001, PASS));
  for (let k = 0; k < 8; k++) {
    nodes.push(rect(1121 + k, 1120, [40 + k * 10, 300 - k * 6], [4, 60 + k * 6], [166, 175, 176, 30]));
  }
  const panels = [
    [60, 520, 260, 120],
    [980, 70, 220, 110],
    [700, 560, 300, 96],
    [340, 40, 180, 90],
    [1040, 300, 200, 150],
  ];
  panels.forEach(([x, y, w, h], k) => {
    const base = 1010 + k * 10;
    nodes.push(group(base, 1001, [x, y], { colors: [[255, 255, 255, 70]] }));
    nodes.push(sprite(base + 1, base, "panel", [0, 0], [w, h]));
    nodes.push(sprite(base + 2, base, "hatch", [8, 8], [w - 16, h - 16], { colors: [[128, 128, 128, 48]] }));
    nodes.push(
      node(base + 3, base, QUAD, {
        vertices: corners(w - 110, h - 50, 100, 40),
        ...cut("readout"),
        colors: [[128, 128, 128, 90]],
      }),
    );
    nodes.push(sprite(base + 4, base, "flat", [10, h - 14], [w * 0.4, 2], { colors: [[123, 85, 49, 80]] }));
    const dx = rng.int(-40, 40);
    const dy = rng.int(-24, 24);
    const period = rng.int(1500, 2600);
    tracks.push(
      track(base, [
        set({ vertices: [[x, y]] }),
        move(period, { vertices: [[x + dx, y + dy]] }),
        wait(200),
        move(period, { vertices: [[x, y]] }),
        wait(200),
      ]),
    );
  });
  nodes.push(
    node(1130, 1001, QUAD, {
      vertices: corners(1180, 640, 64, 32),
      ...cut("chevrons"),
      colors: [[200, 200, 200, 110]],
      flags: QUAD | KEEP | FULL_SCALE,
    }),
  );
  tracks.push(
    track(1130, [
      set({ colors: [[200, 200, 200, 110]] }),
      move(300, { colors: [[200, 200, 200, 20]] }),
      move(300, { colors: [[200, 200, 200, 110]] }),
    ]),
  );
  nodes.push(group(1100, 1001, [1060, 540], { angle: 0, colors: [[255, 255, 255, 90]] }));
  nodes.push(
    node(1101, 1100, QUAD_UV8, {
      vertices: corners(-128, -128, 256, 256),
      ...cut("bigRing"),
      uv: [0, 0, 256, 0, 256, 256, 0, 256],
      colors: [NEUTRAL],
    }),
  );
  nodes.push(group(1110, 1100, [0, 0], { scale: 0.55, angle: 0 }));
  nodes.push(
    node(1111, 1110, QUAD_UV8, {
      vertices: corners(-128, -128, 256, 256),
      ...cut("bigRing"),
      uv: [256, 0, 0, 0, 0, 256, 256, 256],
      colors: [[128, 128, 128, 100]],
    }),
  );
  tracks.push(track(1100, [set({ angle: 0 }), move(7200, { angle: TURN })]));
  tracks.push(track(1110, [set({ angle: 0 }), move(3600, { angle: -TURN })]));
  nodes.push(
    node(1140, 1001, SPRITE, {
      vertices: [[560, 300]],
      size: [96, 96],
      ...cut("glow"),
      colors: [[120, 90, 60, 40]],
      blend: ADD,
    }),
  );
  tracks.push(track(1140, [set({ size: [96, 96] }), move(1200, { size: [140, 140] }), move(1200, { size: [96, 96] })]));
  // A pulse leaving the ring now and then, a tracer crossing the upper field, a spark on the chevrons.
  nodes.push(
    node(1150, 1001, QUAD, {
      vertices: corners(1060, 540, 0, 0),
      ...cut("pulse"),
      colors: [[150, 100, 56, 0]],
      blend: ADD,
    }),
  );
  const pulse = (r, a) => ({ vertices: corners(1060 - r, 540 - r, 2 * r, 2 * r), colors: [[150, 100, 56, a]] });
  tracks.push(track(1150, [set(pulse(40, 0)), move(30, pulse(60, 70)), move(420, pulse(230, 0)), wait(900)]));
  nodes.push(group(1160, 1001, [-300, 196]));
  nodes.push(sprite(1161, 1160, "trail", [0, 0], [256, 16], { colors: [[140, 96, 54, 70]], blend: ADD }));
  tracks.push(track(1160, [set({ vertices: [[-300, 196]] }), move(900, { vertices: [[1400, 170]] }), wait(2700)]));
  nodes.push(sprite(1170, 1001, "spark", [1160, 624], [64, 64], { colors: [[150, 104, 60, 0]], blend: ADD }));
  tracks.push(
    track(1170, [
      set({ colors: [[150, 104, 60, 0]] }),
      wait(240),
      move(30, { colors: [[150, 104, 60, 90]] }),
      move(120, { colors: [[150, 104, 60, 0]] }),
    ]),
  );

  // Root 2001: light sweeps, scan line and vignette; the rotation table frame (off).
  nodes.push(node(2001, 0, GROUP, { vertices: [[0, 0]], colors: [NEUTRAL] }));
  nodes.push(group(2002, 2001, [-400, 0]));
  nodes.push(
    node(2003, 2002, QUAD, {
      vertices: [
        [120, 0],
        [420, 0],
        [300, 720],
        [0, 720],
      ],
      ...cut("sweep"),
      colors: [[90, 64, 36, 40]],
      blend: ADD,
    }),
  );
  tracks.push(track(2002, [set({ vertices: [[-420, 0]] }), move(3200, { vertices: [[1700, 0]] }), wait(1600)]));
  nodes.push(group(2010, 2001, [1700, 0]));
  nodes.push(
    node(2011, 2010, QUAD, {
      vertices: [
        [0, 0],
        [200, 0],
        [340, 720],
        [140, 720],
      ],
      ...cut("sweep"),
      colors: [[70, 80, 84, 30]],
      blend: ADD_ALT,
    }),
  );
  tracks.push(track(2010, [set({ vertices: [[1700, 0]] }), move(5400, { vertices: [[-500, 0]] }), wait(900)]));
  nodes.push(rect(2020, 2001, [0, 0], [1280, 1], [246, 170, 98, 30], { blend: ADD }));
  tracks.push(track(2020, [set({ vertices: [[0, -2]] }), move(2400, { vertices: [[0, 722]] })]));
  nodes.push(
    node(2030, 2001, COLOUR_QUAD, {
      vertices: corners(0, 0, 1280, 90),
      colors: [
        [6, 6, 6, 60],
        [6, 6, 6, 60],
        [0, 0, 0, 0],
        [0, 0, 0, 0],
      ],
      blend: SUBTRACT,
    }),
  );
  nodes.push(
    node(2031, 2001, COLOUR_QUAD, {
      vertices: corners(0, 630, 1280, 90),
      colors: [
        [0, 0, 0, 0],
        [0, 0, 0, 0],
        [6, 6, 6, 60],
        [6, 6, 6, 60],
      ],
      blend: SUBTRACT,
    }),
  );
  nodes.push(group(2050, 2001, [110, 126], { visible: false }));
  for (const [k, [x, y, w, h]] of [
    [0, 0, 1060, 1],
    [0, 336, 1060, 1],
    [0, 0, 1, 337],
    [1059, 0, 1, 337],
  ].entries()) {
    nodes.push(rect(2051 + k, 2050, [x, y], [w, h], [166, 175, 176, 40]));
  }
  nodes.push(sprite(2056, 2050, "bracket", [-6, -6], [24, 24]));
  nodes.push(sprite(2057, 2050, "edgeLight", [400, -2], [260, 4], { blend: ADD }));
  // A sprite whose texture the table lacks: not drawn, its children still are.
  nodes.push(node(2060, 2001, SPRITE, { vertices: [[0, 0]], size: [8, 8], texture: 19, uv: [0, 0, 8, 8] }));
  nodes.push(rect(2061, 2060, [1268, 708], [4, 4], [246, 170, 98, 90]));
  return { nodes, tracks };
}

// A highlight: bar, glow line, tick and edge, hidden until a preset shows it. Returns the
// nodes and the intro (100 ticks, once) and steady (looping pulse) tracks for a size.
function cursor(base, parent, { hidden = false } = {}) {
  // Glow last: the three normal-blend parts before it draw together.
  const nodes = [
    group(base, parent, [0, 0], { visible: !hidden }),
    sprite(base + 1, base, "cursorBar", [0, 0], [1045, 36], { colors: [[128, 128, 128, 0]] }),
    sprite(base + 3, base, "cursorTick", [-20, 10], [16, 16]),
    sprite(base + 4, base, "cursorFlat", [0, 0], [3, 36], {
      colors: [[255, 214, 160, 128]],
      flags: SPRITE | FULL_SCALE_ALT,
    }),
    node(base + 2, base, QUAD, {
      vertices: corners(0, 32, 1045, 8),
      ...cut("cursorGlow"),
      colors: [[128, 128, 128, 0]],
      blend: ADD,
    }),
  ];

  const presets = (width, height) => {
    const bar = (a, w) => ({ size: [w, height], colors: [[128, 128, 128, a]] });
    const glow = (a, w) => ({ vertices: corners(0, height - 4, w, 8), colors: [[128, 128, 128, a]] });
    const show = hidden ? [track(base, [set({ visible: true })], false)] : [];
    const intro = [
      ...show,
      track(base + 1, [set(bar(0, width * 0.6)), move(100, bar(128, width))], false),
      track(base + 2, [set(glow(0, 0)), move(100, glow(128, width))], false),
      track(
        base + 3,
        [set({ vertices: [[-44, height / 2 - 8]] }), move(100, { vertices: [[-20, height / 2 - 8]] })],
        false,
      ),
      track(base + 4, [set({ size: [3, height] })], false),
    ];
    const steady = [
      ...show,
      track(base + 1, [set(bar(128, width)), move(90, bar(104, width)), move(90, bar(128, width))]),
      track(base + 2, [set(glow(128, width)), move(90, glow(60, width)), move(90, glow(128, width))]),
      track(base + 3, [
        set({ vertices: [[-20, height / 2 - 8]] }),
        move(90, { vertices: [[-16, height / 2 - 8]] }),
        move(90, { vertices: [[-20, height / 2 - 8]] }),
      ]),
      track(base + 4, [set({ size: [3, height] })]),
    ];
    return { intro, steady };
  };
  return { nodes, presets };
}

const pair = (map, [introId, steadyId], { intro, steady }) => {
  map[introId] = intro;
  map[steadyId] = steady;
};

function selection() {
  const root = BASE.selection;
  const nodes = [group(root, 0, [115, 133], { visible: false })];
  const c = cursor(root + 1, root);
  nodes.push(...c.nodes);
  const presets = {};
  const keys = PRESET.selection;
  pair(presets, keys.firstRows, c.presets(1045, 36));
  pair(presets, keys.row2, c.presets(760, 36));
  pair(presets, keys.row3OneLine, c.presets(1045, 36));
  pair(presets, keys.row3TwoLines, c.presets(1045, 64));
  pair(presets, keys.row3MoreLines, c.presets(1045, 92));
  pair(presets, keys.row4, c.presets(300, 40));
  return { nodes, presets };
}

function rules() {
  const root = BASE.rule;
  const nodes = [group(root, 0, [115, 166], { visible: false })];
  // Team Deathmatch: the field block (on the +0 copy) and its frame (on the frame copy).
  const field = root + 1;
  nodes.push(group(field, root, [0, 0], { visible: false }));
  nodes.push(sprite(field + 1, field, "fieldPlate", [0, 30], [1034, 112], { colors: [[128, 128, 128, 100]] }));
  nodes.push(rect(field + 2, field, [0, 30], [1034, 1], [166, 175, 176, 50]));
  const frame = root + 19;
  nodes.push(group(frame, root, [0, 0], { visible: false }));
  nodes.push(sprite(frame + 1, frame, "bracket", [-8, 22], [24, 24]));
  nodes.push(sprite(frame + 2, frame, "bracket", [1018, 126], [24, 24], { uv: [24, 64, 0, 40] }));
  nodes.push(sprite(frame + 3, frame, "edgeLight", [300, 141], [400, 4], { blend: ADD }));
  const c = cursor(root + 39, root, { hidden: true });
  nodes.push(...c.nodes);
  const keys = PRESET.rule;
  const presets = {
    [keys.field]: [track(field, [set({ visible: true })], false)],
    [keys.frame]: [track(frame, [set({ visible: true })], false)],
  };
  pair(presets, keys.tdmCursor, c.presets(1034, 30));
  pair(presets, keys.settingsRow2Cursor, c.presets(300, 40));
  pair(presets, keys.settingsCursor, c.presets(1034, 30));
  return { nodes, presets };
}

function single(root, introSteady, width, height) {
  const nodes = [group(root, 0, [115, 130], { visible: false })];
  const c = cursor(root + 1, root);
  nodes.push(...c.nodes);
  const presets = {};
  for (const [keys, w, h] of introSteady) pair(presets, keys, c.presets(w ?? width, h ?? height));
  return { nodes, presets };
}

// A panel frame of `rows` rows of 40 px, below (from +40) or above (ending at 0) its anchor row.
function panelFrames(root, x, width, variants, plateRegion) {
  const nodes = [group(root + 1, root, [0, 0], { visible: false })];
  const presets = {};
  let id = root + 2;
  for (const [below, above, rows] of variants) {
    for (const [presetId, top] of [
      [below, 40],
      [above, -40 * rows],
    ]) {
      const plate = id;
      nodes.push(sprite(plate, root + 1, plateRegion, [x, top - 4], [width, rows * 40 + 8], { visible: false }));
      nodes.push(sprite(plate + 1, plate, "bracket", [x - 6, top - 10], [24, 24]));
      id += 2;
      presets[presetId] = [
        track(root + 1, [set({ visible: true })], false),
        track(plate, [set({ visible: true })], false),
      ];
    }
  }
  return { nodes, presets, next: id };
}

// The actions menu and the option list: frames by row count and direction, and a cursor.
function panel(root, x, width, variants, plateRegion, cursorKeys) {
  const nodes = [group(root, 0, [115, 130], { visible: false })];
  const frames = panelFrames(root, x, width, variants, plateRegion);
  nodes.push(...frames.nodes);
  const c = cursor(root + 39, root, { hidden: true });
  nodes.push(...c.nodes);
  const presets = { ...frames.presets };
  pair(presets, cursorKeys, c.presets(width - 10, 36));
  return { nodes, presets };
}

function picker() {
  const root = BASE.picker;
  const row = root + 1;
  const nodes = [
    group(root, 0, [115, 131], { visible: false }),
    group(row, root, [0, 0]),
    sprite(row + 1, row, "pickerPlate", [0, 0], [440, 36]),
    sprite(ROOT.pickerMark, root, "pickerMark", [400, 2], [32, 32], { visible: false }),
  ];
  const c = cursor(root + 19, root, { hidden: true });
  nodes.push(...c.nodes);
  const keys = PRESET.picker;
  const presets = {
    [keys.rowSelected]: [track(row + 1, [set({ colors: [[150, 142, 128, 128]] })], false)],
    [keys.rowOther]: [track(row + 1, [set({ colors: [[100, 108, 110, 96]] })], false)],
  };
  const { intro, steady } = c.presets(440, 36);
  // The cursor copy shows the highlight instead of a row plate.
  const hidePlate = track(row, [set({ visible: false })], false);
  const [introKey, steadyKey] = keys.cursor;
  presets[introKey] = [hidePlate, ...intro];
  presets[steadyKey] = [hidePlate, ...steady];
  return { nodes, presets };
}

function illustrations() {
  const root = BASE.illustration;
  const nodes = [
    group(root, 0, [640, 170], { visible: false }),
    sprite(root + 1, root, "illustrationPlate", [0, 0], [420, 250], { colors: [[128, 128, 128, 110]] }),
    rect(root + 2, root, [0, 0], [420, 1], [246, 170, 98, 60], { blend: ADD }),
    sprite(root + 3, root, "bracket", [-6, -6], [24, 24]),
  ];
  const presets = {
    [PRESET.illustration.backdrop]: [
      track(root + 2, [set({ vertices: [[0, 0]] }), move(600, { vertices: [[0, 249]] }), wait(120)]),
    ],
  };
  ILLUSTRATION_KEYS.forEach((presetId, k) => {
    const base = root + 9 + k * 10;
    nodes.push(group(base, root, [210, 125], { visible: false, scale: 1 }));
    nodes.push(sprite(base + 1, base, `rule${k}`, [-80, -80], [160, 160]));
    nodes.push(rect(base + 2, base, [-100, 96], [200, 2], [246, 170, 98, 100]));
    presets[presetId] = [
      track(
        base,
        [
          set({ visible: true, scale: 0.8, colors: [[255, 255, 255, 0]] }),
          move(60, { scale: 1, colors: [[255, 255, 255, 128]] }),
        ],
        false,
      ),
      track(base + 1, [
        set({ colors: [[128, 128, 128, 128]] }),
        wait(240),
        move(60, { colors: [[150, 150, 150, 128]] }),
        move(60, { colors: [[128, 128, 128, 128]] }),
      ]),
    ];
  });
  return { nodes, presets };
}

export function sceneDocument() {
  const rng = random(6008);
  const { nodes, tracks } = background(rng);
  const selectionGroup = selection();
  const ruleGroup = rules();
  const common = single(BASE.common, [[PRESET.common.cursor]], 1034, 30);
  const rotation = single(BASE.rotation, [[PRESET.rotation.nextCursor, 300, 36], [PRESET.rotation.cursor]], 1045, 36);
  const a = PRESET.action;
  const actionGroup = panel(
    BASE.action,
    0,
    300,
    [
      [a.twoBelow, a.twoAbove, 2],
      [a.threeBelow, a.threeAbove, 3],
    ],
    "menuPlate",
    a.cursor,
  );
  const pickerGroup = picker();
  const o = PRESET.option;
  const optionVariants = [
    [o.twoBelow, o.twoAbove, 2],
    [o.threeBelow, o.threeAbove, 3],
    [o.fourBelow, o.fourAbove, 4],
  ];
  const optionGroup = panel(BASE.option, 566, 400, optionVariants, "optionPlate", o.cursor);
  const illustrationGroup = illustrations();
  const textures = Object.fromEntries(
    Object.entries(TEXTURES).map(([id, [file, x, y, width, height]]) => [id, { file, x, y, width, height }]),
  );
  return {
    textures,
    nodes,
    tracks,
    selectionNodes: selectionGroup.nodes,
    ruleNodes: ruleGroup.nodes,
    commonNodes: common.nodes,
    rotationNodes: rotation.nodes,
    actionNodes: actionGroup.nodes,
    pickerNodes: pickerGroup.nodes,
    optionNodes: optionGroup.nodes,
    illustrationNodes: illustrationGroup.nodes,
    selectionPresets: selectionGroup.presets,
    rulePresets: ruleGroup.presets,
    commonPresets: common.presets,
    rotationPresets: rotation.presets,
    actionPresets: actionGroup.presets,
    pickerPresets: pickerGroup.presets,
    optionPresets: optionGroup.presets,
    illustrationPresets: illustrationGroup.presets,
    // The rotation pages: the table's frame lights up, the grid dims, one panel steps aside.
    rotationFrame: [
      { node: 2050, visible: true },
      { node: 3, colors: [[160, 160, 160, 70]] },
      { node: 1030, visible: false },
    ],
  };
}
