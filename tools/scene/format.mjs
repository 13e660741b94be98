// The codes of the scene document's format. The generator builds the document from these names
// and writes them beside it (page/render/scene/scene-format.ts), so that the page reads each code
// by its name from here.

// A node's type: the low four bits of its flags.
export const TYPE_MASK = 0xf;
export const NODE_TYPE = { group: 0, rect: 2, sprite: 3, quad: 4, colourQuad: 6, quadUv8: 9, pass: 10 };
// The types that place their children (position, turn, scale, tint), and those that draw one
// quad; any other type draws nothing and passes its parent's transform on.
export const GROUP_TYPES = [NODE_TYPE.group, 1];
export const QUAD_TYPES = [
  NODE_TYPE.rect,
  NODE_TYPE.sprite,
  NODE_TYPE.quad,
  5,
  NODE_TYPE.colourQuad,
  8,
  NODE_TYPE.quadUv8,
];
// Flag bits above the type: either full-scale bit halves a node's colours, unless it keeps them.
export const FLAG = { keepColours: 0x8000, fullScale: 0x10000, fullScaleAlt: 0x40000 };
// A node's blend; any other value blends normally.
export const BLEND = { add: 4128, addAlt: 34, subtract: 8193 };
// A track step's operation; a step that neither sets nor moves waits.
export const OP = { set: 7, move: 8, wait: 4 };
// Angle units in a full turn.
export const TURN = 4096;
