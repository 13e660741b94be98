// The 32 x 32 icon layers that the page tints and stacks: near-white symbols on transparency,
// drawn on a 32-unit grid with 2-unit strokes.
import { el, path, svg } from "./svg.mjs";

const INK = "#f4f6f6";
const stroke = { fill: "none", stroke: INK, "stroke-width": 2, "stroke-linecap": "round", "stroke-linejoin": "round" };

const SYMBOLS = {
  // Base plate under every condition icon: a clipped-corner square, softly filled.
  "condition-plate": () => [el("path", { d: "M7 2H25L30 7V25L25 30H7L2 25V7Z", fill: INK, "fill-opacity": 0.28 })],
  // The ring that carries the condition's own colour.
  "condition-ring": () => [
    el("path", { d: "M7 2H25L30 7V25L25 30H7L2 25V7Z", ...stroke, "stroke-width": 1.5 }),
    el("path", { d: "M9 5H23M9 27H23", ...stroke, "stroke-width": 1 }),
  ],
  // Casual: a level, easy wave.
  "condition-casual": () => [el("path", { d: "M8 17C10 13 12 13 14 17S18 21 20 17S23 13 24 15", ...stroke })],
  // Serious: a crosshair.
  "condition-serious": () => [
    el("circle", { cx: 16, cy: 16, r: 6, ...stroke }),
    el("path", { d: "M16 7V12M16 20V25M7 16H12M20 16H25", ...stroke }),
  ],
  // Newbies welcome: a sprout.
  "condition-newbies": () => [
    el("path", { d: "M16 25V15", ...stroke }),
    el("path", { d: "M16 17C12 17 9 14 9 10C13 10 16 13 16 17Z", fill: INK }),
    el("path", { d: "M16 15C16 11 19 8 23 8C23 12 20 15 16 15Z", fill: INK }),
  ],
  // Everyone welcome: three heads side by side.
  "condition-everyone": () => [
    ...[9, 16, 23].map((x) => el("circle", { cx: x, cy: 12, r: 2.5, fill: INK })),
    el("path", {
      d: "M5 23C5 18 13 18 13 23M12 23C12 18 20 18 20 23M19 23C19 18 27 18 27 23",
      ...stroke,
      "stroke-width": 1.6,
    }),
  ],
  // Other: an open diamond with a dot.
  "condition-other": () => [
    el("path", { d: "M16 7L25 16L16 25L7 16Z", ...stroke }),
    el("circle", { cx: 16, cy: 16, r: 2.2, fill: INK }),
  ],
  key: () => [
    el("circle", { cx: 11, cy: 16, r: 5.5, ...stroke, "stroke-width": 2.4 }),
    el("path", {
      d: path([
        ["M", 16.5, 16],
        ["H", 28],
        ["M", 24, 16],
        ["V", 21],
        ["M", 27.5, 16],
        ["V", 20],
      ]),
      ...stroke,
      "stroke-width": 2.4,
    }),
  ],
  // Drop pods: a capsule falling with its trail.
  "option-drop-pods": () => [
    el("path", { d: "M12 11C12 7 20 7 20 11V21L16 26L12 21Z", fill: INK }),
    el("path", { d: "M13 3V7M16 2V6M19 3V7", ...stroke, "stroke-width": 1.5 }),
    el("path", { d: "M8 28H24", ...stroke, "stroke-width": 1.5 }),
  ],
  // Storm front: a cloud with a bolt.
  "option-storm-front": () => [
    el("path", {
      d: "M8 19C4 19 4 13 8 13C8 8 15 7 17 11C19 8 25 9 25 13C29 13 29 19 25 19Z",
      ...stroke,
      "stroke-width": 1.8,
    }),
    el("path", { d: "M17 17L13 24H17L15 30L21 22H17L19 17Z", fill: INK }),
  ],
};

export function iconSymbols() {
  return Object.keys(SYMBOLS);
}

export function iconSvg(symbol) {
  const draw = SYMBOLS[symbol];
  if (!draw) throw new Error(`no drawing for icon symbol "${symbol}"`);
  return svg(32, 32, draw());
}
