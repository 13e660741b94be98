// The scene document: an animated tactical background (grid, drifting panels, a turning ring,
// light sweeps) and the node groups with their presets that the scene cues drive.
import { random } from "../art/svg.mjs";
import { MOTION_ATLAS, RULE_SHEETS, SCENE_PARTS } from "../art/scene.mjs";

const GROUP = 0;
const RECT = 2;
const SPRITE = 3;
const QUAD = 4;
const COLOUR_QUAD = 6;
const QUAD_UV8 = 9;
const PASS = 10;
const FULL_SCALE = 0x10000;
const FULL_SCALE_ALT = 0x40000;
const KEEP = 0x8000;
const ADD = 4128;
const ADD_ALT = 34;
const SUBTRACT = 8193;
const SET = 7;
const MOVE = 8;
const WAIT = 4;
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
    const records = Object.entries(TEXTURES).filter(([, t]) => t[0] === file && t[1] <= x && t[2] <= y && x + w <= t[1] + t[3] && y + h <= t[2] + t[4]);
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
const group = (id, parent, at, keys = {}) => node(id, parent, GROUP | FULL_SCALE, { vertices: [at], colors: [[255, 255, 255, 128]], ...keys });
const rect = (id, parent, at, size, colour, keys = {}) => node(id, parent, RECT, { vertices: [at], size, colors: [colour], ...keys });
const sprite = (id, parent, region, at, size, keys = {}) =>
  node(id, parent, SPRITE, { vertices: [at], size, ...cut(region), colors: [NEUTRAL], ...keys });
const corners = (x, y, w, h) => [[x, y], [x + w, y], [x + w, y + h], [x, y + h]];
const set = (keys) => ({ op: SET, ticks: 0, ...keys });
const move = (ticks, keys) => ({ op: MOVE, ticks, ...keys });
const wait = (ticks) => ({ op: WAIT, ticks });
const track = (target, steps, loop = true) => ({ node: target, steps, loop });

function background(rng) {
  const nodes = [];
  const tracks = [];
  // Root 1: ground and grid.
  nodes.push(node(1, 0, GROUP, { vertices: [[0, 0]], colors: [NEUTRAL] }));
  nodes.push(node(2, 1, COLOUR_QUAD, {
    vertices: corners(0, 0, 1280, 720),
    colors: [[14, 19, 22, 128], [6, 8, 9, 128], [18, 24, 27, 128], [6, 8, 9, 128]],
  }));
  nodes.push(group(3, 1, [0, 0]));
  let id = 10;
  for (let x = 0; x <= 1280; x += 40) nodes.push(rect(id++, 3, [x, 0], [1, 720], [90, 102, 106, x % 200 === 0 ? 34 : 16]));
  for (let y = 0; y <= 720; y += 40) nodes.push(rect(id++, 3, [0, y], [1280, 1], [90, 102, 106, y % 200 === 0 ? 34 : 16]));
  nodes.push(group(70, 1, [0, 0], { colors: [[160, 170, 172, 60]], flags: GROUP | FULL_SCALE_ALT }));
  for (let k = 0; k < 12; k++) {
    nodes.push(sprite(71 + k, 70, "gridTile", [80 * (k % 6) * 2 + 40, 80 + 240 * Math.floor(k / 6)], [64, 64]));
  }
  tracks.push(track(70, [set({ colors: [[160, 170, 172, 40]] }), move(900, { colors: [[160, 170, 172, 90]] }), move(900, { colors: [[160, 170, 172, 40]] })]));

  // Root 1001: readouts, drifting panels, the ring. Quads of one texture are kept together in
  // drawing order, so that they draw in one call.
  nodes.push(node(1001, 0, GROUP, { vertices: [[0, 0]], colors: [NEUTRAL] }));
  // Readout columns: a pass-through node whose children draw with the parent's transform.
  nodes.push(node(1120, 1001, PASS));
  for (let k = 0; k < 8; k++) {
    nodes.push(rect(1121 + k, 1120, [40 + k * 10, 300 - k * 6], [4, 60 + k * 6], [166, 175, 176, 30]));
  }
  const panels = [[60, 520, 260, 120], [980, 70, 220, 110], [700, 560, 300, 96], [340, 40, 180, 90], [1040, 300, 200, 150]];
  panels.forEach(([x, y, w, h], k) => {
    const base = 1010 + k * 10;
    nodes.push(group(base, 1001, [x, y], { colors: [[255, 255, 255, 70]] }));
    nodes.push(sprite(base + 1, base, "panel", [0, 0], [w, h]));
    nodes.push(sprite(base + 2, base, "hatch", [8, 8], [w - 16, h - 16], { colors: [[128, 128, 128, 48]] }));
    nodes.push(node(base + 3, base, QUAD, { vertices: corners(w - 110, h - 50, 100, 40), ...cut("readout"), colors: [[128, 128, 128, 90]] }));
    nodes.push(sprite(base + 4, base, "flat", [10, h - 14], [w * 0.4, 2], { colors: [[123, 85, 49, 80]] }));
    const dx = rng.int(-40, 40);
    const dy = rng.int(-24, 24);
    const period = rng.int(1500, 2600);
    tracks.push(track(base, [set({ vertices: [[x, y]] }), move(period, { vertices: [[x + dx, y + dy]] }), wait(200), move(period, { vertices: [[x, y]] }), wait(200)]));
  });
  nodes.push(node(1130, 1001, QUAD, { vertices: corners(1180, 640, 64, 32), ...cut("chevrons"), colors: [[200, 200, 200, 110]], flags: QUAD | KEEP | FULL_SCALE }));
  tracks.push(track(1130, [set({ colors: [[200, 200, 200, 110]] }), move(300, { colors: [[200, 200, 200, 20]] }), move(300, { colors: [[200, 200, 200, 110]] })]));
  nodes.push(group(1100, 1001, [1060, 540], { angle: 0, colors: [[255, 255, 255, 90]] }));
  nodes.push(node(1101, 1100, QUAD_UV8, { vertices: corners(-128, -128, 256, 256), ...cut("bigRing"), uv: [0, 0, 256, 0, 256, 256, 0, 256], colors: [NEUTRAL] }));
  nodes.push(group(1110, 1100, [0, 0], { scale: 0.55, angle: 0 }));
  nodes.push(node(1111, 1110, QUAD_UV8, { vertices: corners(-128, -128, 256, 256), ...cut("bigRing"), uv: [256, 0, 0, 0, 0, 256, 256, 256], colors: [[128, 128, 128, 100]] }));
  tracks.push(track(1100, [set({ angle: 0 }), move(7200, { angle: 4096 })]));
  tracks.push(track(1110, [set({ angle: 0 }), move(3600, { angle: -4096 })]));
  nodes.push(node(1140, 1001, SPRITE, { vertices: [[560, 300]], size: [96, 96], ...cut("glow"), colors: [[120, 90, 60, 40]], blend: ADD }));
  tracks.push(track(1140, [set({ size: [96, 96] }), move(1200, { size: [140, 140] }), move(1200, { size: [96, 96] })]));
  // A pulse leaving the ring now and then, a tracer crossing the upper field, a spark on the chevrons.
  nodes.push(node(1150, 1001, QUAD, { vertices: corners(1060, 540, 0, 0), ...cut("pulse"), colors: [[150, 100, 56, 0]], blend: ADD }));
  const pulse = (r, a) => ({ vertices: corners(1060 - r, 540 - r, 2 * r, 2 * r), colors: [[150, 100, 56, a]] });
  tracks.push(track(1150, [set(pulse(40, 0)), move(30, pulse(60, 70)), move(420, pulse(230, 0)), wait(900)]));
  nodes.push(group(1160, 1001, [-300, 196]));
  nodes.push(sprite(1161, 1160, "trail", [0, 0], [256, 16], { colors: [[140, 96, 54, 70]], blend: ADD }));
  tracks.push(track(1160, [set({ vertices: [[-300, 196]] }), move(900, { vertices: [[1400, 170]] }), wait(2700)]));
  nodes.push(sprite(1170, 1001, "spark", [1160, 624], [64, 64], { colors: [[150, 104, 60, 0]], blend: ADD }));
  tracks.push(track(1170, [set({ colors: [[150, 104, 60, 0]] }), wait(240), move(30, { colors: [[150, 104, 60, 90]] }), move(120, { colors: [[150, 104, 60, 0]] })]));

  // Root 2001: light sweeps, scan line and vignette; the rotation table frame (off).
  nodes.push(node(2001, 0, GROUP, { vertices: [[0, 0]], colors: [NEUTRAL] }));
  nodes.push(group(2002, 2001, [-400, 0]));
  nodes.push(node(2003, 2002, QUAD, { vertices: [[120, 0], [420, 0], [300, 720], [0, 720]], ...cut("sweep"), colors: [[90, 64, 36, 40]], blend: ADD }));
  tracks.push(track(2002, [set({ vertices: [[-420, 0]] }), move(3200, { vertices: [[1700, 0]] }), wait(1600)]));
  nodes.push(group(2010, 2001, [1700, 0]));
  nodes.push(node(2011, 2010, QUAD, { vertices: [[0, 0], [200, 0], [340, 720], [140, 720]], ...cut("sweep"), colors: [[70, 80, 84, 30]], blend: ADD_ALT }));
  tracks.push(track(2010, [set({ vertices: [[1700, 0]] }), move(5400, { vertices: [[-500, 0]] }), wait(900)]));
  nodes.push(rect(2020, 2001, [0, 0], [1280, 1], [246, 170, 98, 30], { blend: ADD }));
  tracks.push(track(2020, [set({ vertices: [[0, -2]] }), move(2400, { vertices: [[0, 722]] })]));
  nodes.push(node(2030, 2001, COLOUR_QUAD, { vertices: corners(0, 0, 1280, 90), colors: [[6, 6, 6, 60], [6, 6, 6, 60], [0, 0, 0, 0], [0, 0, 0, 0]], blend: SUBTRACT }));
  nodes.push(node(2031, 2001, COLOUR_QUAD, { vertices: corners(0, 630, 1280, 90), colors: [[0, 0, 0, 0], [0, 0, 0, 0], [6, 6, 6, 60], [6, 6, 6, 60]], blend: SUBTRACT }));
  nodes.push(group(2050, 2001, [110, 126], { visible: false }));
  for (const [k, [x, y, w, h]] of [[0, 0, 1060, 1], [0, 336, 1060, 1], [0, 0, 1, 337], [1059, 0, 1, 337]].entries()) {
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
    sprite(base + 4, base, "cursorFlat", [0, 0], [3, 36], { colors: [[255, 214, 160, 128]], flags: SPRITE | FULL_SCALE_ALT }),
    node(base + 2, base, QUAD, { vertices: corners(0, 32, 1045, 8), ...cut("cursorGlow"), colors: [[128, 128, 128, 0]], blend: ADD }),
  ];

  const presets = (width, height) => {
    const bar = (a, w) => ({ size: [w, height], colors: [[128, 128, 128, a]] });
    const glow = (a, w) => ({ vertices: corners(0, height - 4, w, 8), colors: [[128, 128, 128, a]] });
    const show = hidden ? [track(base, [set({ visible: true })], false)] : [];
    const intro = [
      ...show,
      track(base + 1, [set(bar(0, width * 0.6)), move(100, bar(128, width))], false),
      track(base + 2, [set(glow(0, 0)), move(100, glow(128, width))], false),
      track(base + 3, [set({ vertices: [[-44, height / 2 - 8]] }), move(100, { vertices: [[-20, height / 2 - 8]] })], false),
      track(base + 4, [set({ size: [3, height] })], false),
    ];
    const steady = [
      ...show,
      track(base + 1, [set(bar(128, width)), move(90, bar(104, width)), move(90, bar(128, width))]),
      track(base + 2, [set(glow(128, width)), move(90, glow(60, width)), move(90, glow(128, width))]),
      track(base + 3, [set({ vertices: [[-20, height / 2 - 8]] }), move(90, { vertices: [[-16, height / 2 - 8]] }), move(90, { vertices: [[-20, height / 2 - 8]] })]),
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
  const nodes = [group(3001, 0, [115, 133], { visible: false })];
  const c = cursor(3002, 3001);
  nodes.push(...c.nodes);
  const presets = {};
  pair(presets, ["b3d4e8", "5230ff"], c.presets(1045, 36));
  pair(presets, ["b5d4e8", "523107"], c.presets(760, 36));
  pair(presets, ["53aee4", "c41959"], c.presets(1045, 36));
  pair(presets, ["53aee5", "c4195a"], c.presets(1045, 64));
  pair(presets, ["b4d4e8", "523103"], c.presets(1045, 92));
  pair(presets, ["b554e8", "523105"], c.presets(300, 40));
  return { nodes, presets };
}

function rules() {
  const nodes = [group(4001, 0, [115, 166], { visible: false })];
  // Team Deathmatch: the field block (on the +0 copy) and its frame (on the +2000 copy).
  nodes.push(group(4002, 4001, [0, 0], { visible: false }));
  nodes.push(sprite(4003, 4002, "fieldPlate", [0, 30], [1034, 112], { colors: [[128, 128, 128, 100]] }));
  nodes.push(rect(4004, 4002, [0, 30], [1034, 1], [166, 175, 176, 50]));
  nodes.push(group(4020, 4001, [0, 0], { visible: false }));
  nodes.push(sprite(4021, 4020, "bracket", [-8, 22], [24, 24]));
  nodes.push(sprite(4022, 4020, "bracket", [1018, 126], [24, 24], { uv: [24, 64, 0, 40] }));
  nodes.push(sprite(4023, 4020, "edgeLight", [300, 141], [400, 4], { blend: ADD }));
  const c = cursor(4040, 4001, { hidden: true });
  nodes.push(...c.nodes);
  const presets = {
    "b24e81": [track(4002, [set({ visible: true })], false)],
    "8517c5": [track(4020, [set({ visible: true })], false)],
  };
  pair(presets, ["4ea2f8", "8a6f6a"], c.presets(1034, 30));
  pair(presets, ["4ea2ac", "893f6a"], c.presets(300, 40));
  pair(presets, ["4ea2b0", "894f6a"], c.presets(1034, 30));
  return { nodes, presets };
}

function single(root, introSteady, width, height) {
  const nodes = [group(root, 0, [115, 130], { visible: false })];
  const c = cursor(root + 1, root);
  nodes.push(...c.nodes);
  const presets = {};
  for (const [ids, w, h] of introSteady) pair(presets, ids, c.presets(w ?? width, h ?? height));
  return { nodes, presets };
}

// A panel frame of `rows` rows of 40 px, below (from +40) or above (ending at 0) its anchor row.
function panelFrames(root, x, width, variants, plateRegion) {
  const nodes = [group(root + 1, root, [0, 0], { visible: false })];
  const presets = {};
  let id = root + 2;
  for (const [below, above, rows] of variants) {
    for (const [presetId, top] of [[below, 40], [above, -40 * rows]]) {
      const plate = id;
      nodes.push(sprite(plate, root + 1, plateRegion, [x, top - 4], [width, rows * 40 + 8], { visible: false }));
      nodes.push(sprite(plate + 1, plate, "bracket", [x - 6, top - 10], [24, 24]));
      id += 2;
      presets[presetId] = [track(root + 1, [set({ visible: true })], false), track(plate, [set({ visible: true })], false)];
    }
  }
  return { nodes, presets, next: id };
}

// The actions menu and the option list: frames by row count and direction, and a cursor.
function panel(root, x, width, variants, plateRegion) {
  const nodes = [group(root, 0, [115, 130], { visible: false })];
  const frames = panelFrames(root, x, width, variants, plateRegion);
  nodes.push(...frames.nodes);
  const c = cursor(root + 39, root, { hidden: true });
  nodes.push(...c.nodes);
  const presets = { ...frames.presets };
  pair(presets, ["74e7e4", "9e2003"], c.presets(width - 10, 36));
  return { nodes, presets };
}

function picker() {
  const nodes = [
    group(15001, 0, [115, 131], { visible: false }),
    group(15002, 15001, [0, 0]),
    sprite(15003, 15002, "pickerPlate", [0, 0], [440, 36]),
    sprite(15015, 15001, "pickerMark", [400, 2], [32, 32], { visible: false }),
  ];
  const c = cursor(15020, 15001, { hidden: true });
  nodes.push(...c.nodes);
  const presets = {
    "3c0262": [track(15003, [set({ colors: [[150, 142, 128, 128]] })], false)],
    "804bad": [track(15003, [set({ colors: [[100, 108, 110, 96]] })], false)],
  };
  const { intro, steady } = c.presets(440, 36);
  // The cursor copy shows the highlight instead of a row plate.
  const hidePlate = track(15002, [set({ visible: false })], false);
  presets["502857"] = [hidePlate, ...intro];
  presets["808efc"] = [hidePlate, ...steady];
  return { nodes, presets };
}

const ILLUSTRATED_RULES = [
  ["0008cd", 0], ["0158cd", 1], ["0150f3", 2], ["011470", 3], ["015605", 4], ["220ea5", 5],
  ["1794ad", 6], ["22d605", 7], ["0154cd", 12], ["cc39e6", 13], ["2a9470", 15], ["2a0ca5", 16],
];

function illustrations() {
  const nodes = [
    group(14001, 0, [640, 170], { visible: false }),
    sprite(14002, 14001, "illustrationPlate", [0, 0], [420, 250], { colors: [[128, 128, 128, 110]] }),
    rect(14003, 14001, [0, 0], [420, 1], [246, 170, 98, 60], { blend: ADD }),
    sprite(14004, 14001, "bracket", [-6, -6], [24, 24]),
  ];
  const presets = {
    "2b7872": [track(14003, [set({ vertices: [[0, 0]] }), move(600, { vertices: [[0, 249]] }), wait(120)])],
  };
  ILLUSTRATED_RULES.forEach(([presetId], k) => {
    const base = 14010 + k * 10;
    nodes.push(group(base, 14001, [210, 125], { visible: false, scale: 1 }));
    nodes.push(sprite(base + 1, base, `rule${k}`, [-80, -80], [160, 160]));
    nodes.push(rect(base + 2, base, [-100, 96], [200, 2], [246, 170, 98, 100]));
    presets[presetId] = [
      track(base, [set({ visible: true, scale: 0.8, colors: [[255, 255, 255, 0]] }), move(60, { scale: 1, colors: [[255, 255, 255, 128]] })], false),
      track(base + 1, [set({ colors: [[128, 128, 128, 128]] }), wait(240), move(60, { colors: [[150, 150, 150, 128]] }), move(60, { colors: [[128, 128, 128, 128]] })]),
    ];
  });
  return { nodes, presets };
}

export function sceneDocument() {
  const rng = random(6008);
  const { nodes, tracks } = background(rng);
  const selectionGroup = selection();
  const ruleGroup = rules();
  const common = single(7001, [[["4ea378", "8c6f6a"]]], 1034, 30);
  const rotation = single(8001, [[["4ea238", "876f6a"], 300, 36], [["4ea22c", "873f6a"]]], 1045, 36);
  const actionGroup = panel(9001, 0, 300, [["eb9fa7", "eba3a7", 2], ["e57ae4", "e57ae5", 3]], "menuPlate");
  const pickerGroup = picker();
  const optionGroup = panel(18001, 566, 400, [["ede714", "edeb14", 2], ["ede715", "edeb15", 3], ["c0bb76", "c0bb77", 4]], "optionPlate");
  const illustrationGroup = illustrations();
  const textures = Object.fromEntries(Object.entries(TEXTURES).map(([id, [file, x, y, width, height]]) => [id, { file, x, y, width, height }]));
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
