// The page's single images: the chrome's button glyphs and decorations, the selection atlas with
// the Next arrow, the stand-alone key, next and wait icons, and the art around the glyph rows of
// the heading atlas. Dark tactical look: slate line work, amber accents, no text.
import { el, n, path, random, svg } from "./svg.mjs";

export const SLATE = "#a6afb0";
export const SLATE_LIGHT = "#c9d2d4";
const SLATE_DARK = "#3a4244";
export const AMBER = "#b77f45";
export const AMBER_LIGHT = "#f6aa62";
const GROUND = "#060809";

// Heading atlas geometry: the glyph crop (x 0, y 836, 1024 × 156) is the glyph generator's.
export const ATLAS_SIZE = 1024;
export const GLYPH_CROP_TOP = 836;
export const GLYPH_CROP_HEIGHT = 156;

const amberGradient = (id, x1 = 0, x2 = 1) =>
  el("linearGradient", { id, x1, y1: 0, x2, y2: 0 }, [
    el("stop", { offset: 0, "stop-color": AMBER }),
    el("stop", { offset: 1, "stop-color": AMBER_LIGHT }),
  ]);

// A chevron arrow pointing right inside a clipped-corner plate, in a box of `size` at (x, y).
function nextArrow(x, y, size) {
  const s = size / 30;
  const at = (px, py) => [x + px * s, y + py * s];
  const plate = [
    [3.5, 0.5],
    [29.5, 0.5],
    [29.5, 26.5],
    [26.5, 29.5],
    [0.5, 29.5],
    [0.5, 3.5],
  ].map((p) => at(...p));
  return [
    el("path", {
      d: path([["M", ...plate[0]], ...plate.slice(1).map((p) => ["L", ...p]), ["Z"]]),
      fill: GROUND,
      "fill-opacity": 0.55,
      stroke: AMBER_LIGHT,
      "stroke-width": s,
    }),
    el("path", {
      d: path([
        ["M", ...at(9, 8)],
        ["L", ...at(17, 15)],
        ["L", ...at(9, 22)],
        ["M", ...at(15, 8)],
        ["L", ...at(23, 15)],
        ["L", ...at(15, 22)],
      ]),
      fill: "none",
      stroke: "#fff9f1",
      "stroke-width": 2.6 * s,
      "stroke-linecap": "square",
      "stroke-linejoin": "miter",
    }),
  ];
}

// A pad-style face button: a light disc carrying a dark symbol, readable on the near-black
// screen and on the tips panel's olive ground alike.
function faceButton(symbol) {
  const parts = [
    el("circle", { cx: 32, cy: 32, r: 29, fill: SLATE_LIGHT }),
    el("circle", { cx: 32, cy: 32, r: 29, fill: "none", stroke: GROUND, "stroke-opacity": 0.45, "stroke-width": 2 }),
    el("circle", {
      cx: 32,
      cy: 32,
      r: 25,
      fill: "none",
      stroke: "#ffffff",
      "stroke-opacity": 0.5,
      "stroke-width": 1.5,
    }),
  ];
  const ink = { fill: "none", stroke: "#20272a", "stroke-width": 4.5 };
  if (symbol === "square") parts.push(el("rect", { x: 21, y: 21, width: 22, height: 22, ...ink }));
  else parts.push(el("circle", { cx: 32, cy: 32, r: 12, ...ink }));
  return svg(64, 64, parts);
}

// The decorative strip under the screen title: rows of fine marks like a technical plate's
// micro-lettering, a ruler and a short amber bar. The ink stays in the top 26 px: below that the
// strip reaches over the rotation table's column captions. Seeded, so it never changes.
function microprint() {
  const rand = random(0x6d1c);
  const parts = [];
  // Three lines of dashes standing in for micro-text.
  for (const y of [4, 8, 12]) {
    let x = 4;
    while (x < 236) {
      const w = rand.int(2, 11);
      parts.push(
        el("rect", {
          x,
          y,
          width: Math.min(w, 240 - x),
          height: 2,
          fill: SLATE,
          "fill-opacity": 0.22 + rand.next() * 0.12,
        }),
      );
      x += w + rand.int(1, 3) + (rand.chance(0.18) ? 4 : 0);
    }
  }
  // A ruler with long marks every tenth tick.
  parts.push(
    el("path", {
      d: path([
        ["M", 4, 17.5],
        ["H", 252],
      ]),
      stroke: SLATE,
      "stroke-opacity": 0.4,
      "stroke-width": 1,
    }),
  );
  for (let i = 0; i <= 62; i++) {
    const x = 4.5 + i * 4;
    parts.push(
      el("path", {
        d: path([
          ["M", x, 18],
          ["V", i % 10 === 0 ? 23 : i % 5 === 0 ? 21 : 20],
        ]),
        stroke: SLATE,
        "stroke-opacity": 0.35,
        "stroke-width": 1,
      }),
    );
  }
  parts.push(el("path", { d: "M4 23H58L60 25H4Z", fill: "url(#amber)", "fill-opacity": 0.8 }));
  parts.push(
    el("path", {
      d: path([
        ["M", 244, 2],
        ["H", 252],
        ["V", 10],
      ]),
      fill: "none",
      stroke: AMBER_LIGHT,
      "stroke-opacity": 0.7,
      "stroke-width": 1.5,
    }),
  );
  return svg(256, 40, parts, amberGradient("amber"));
}

// The selection atlas: the selected row's bar end with its cut corner (x 0 to 192), the Next
// arrow (x 200, 30 × 30) and the value brackets (x 236 and x 250, 12 × 28).
function selectionAtlas() {
  const parts = [
    el("path", { d: "M12 1H192V31H0V13Z", fill: "url(#bar)", "fill-opacity": 0.85 }),
    el("path", { d: "M12 1H192", stroke: AMBER_LIGHT, "stroke-width": 1, "stroke-opacity": 0.9 }),
    ...nextArrow(200, 0, 30),
    el("path", { d: "M247 4.5H238.5V27.5H247", fill: "none", stroke: "#d9964e", "stroke-width": 5 }),
    el("path", { d: "M251 4.5H259.5V27.5H251", fill: "none", stroke: "#d9964e", "stroke-width": 5 }),
  ];
  return svg(264, 32, parts, amberGradient("bar"));
}

// The stand-alone Next icon: the same arrow as in the selection atlas, at twice the size.
function nextIcon() {
  return svg(64, 64, nextArrow(2, 2, 60));
}

// The password key: an amber bow and bit on a dark plate.
function keyIcon() {
  const stroke = {
    fill: "none",
    stroke: AMBER_LIGHT,
    "stroke-width": 5,
    "stroke-linecap": "round",
    "stroke-linejoin": "round",
  };
  return svg(64, 64, [
    el("path", {
      d: "M14 4H50L60 14V50L50 60H14L4 50V14Z",
      fill: GROUND,
      "fill-opacity": 0.7,
      stroke: SLATE,
      "stroke-opacity": 0.6,
      "stroke-width": 2,
    }),
    el("circle", { cx: 22, cy: 32, r: 9, ...stroke }),
    el("path", { d: "M31 32H54M47 32V42M54 32V40", ...stroke }),
  ]);
}

// One frame of the wait spinner: twelve segments on a ring fading behind the lead segment.
function waitIcon() {
  const parts = [el("circle", { cx: 32, cy: 32, r: 29, fill: "none", stroke: SLATE_DARK, "stroke-width": 1.5 })];
  for (let i = 0; i < 12; i++) {
    const angle = (i * 30 - 90) * (Math.PI / 180);
    const [c, s] = [Math.cos(angle), Math.sin(angle)];
    const fade = i === 0 ? 1 : 0.2 + (i / 11) * 0.6;
    parts.push(
      el("path", {
        d: path([
          ["M", 32 + c * 14, 32 + s * 14],
          ["L", 32 + c * 23, 32 + s * 23],
        ]),
        stroke: i === 11 ? AMBER_LIGHT : SLATE_LIGHT,
        "stroke-opacity": n(fade),
        "stroke-width": 4.5,
        "stroke-linecap": "round",
      }),
    );
  }
  return svg(64, 64, parts);
}

// The heading atlas outside its glyph rows: heading ornaments in white (the page tints what it
// uses): title plates, rules with ticks, corner brackets, chevrons, a grid tile and a light sweep.
// The glyph crop stays empty here; its rows come from the glyph generator.
function headingAtlas() {
  const W = "#ffffff";
  const parts = [];
  // Title plates with a cut corner, in three lengths.
  [
    [16, 16, 720, 56],
    [16, 88, 480, 44],
    [16, 148, 320, 36],
  ].forEach(([x, y, w, h]) =>
    parts.push(
      el("path", {
        d: path([["M", x + h / 3, y], ["H", x + w], ["V", y + h], ["H", x], ["V", y + h / 3], ["Z"]]),
        fill: "url(#plate)",
      }),
    ),
  );
  // Outline plates.
  [
    [752, 16, 256, 56],
    [528, 88, 480, 44],
  ].forEach(([x, y, w, h]) =>
    parts.push(
      el("path", {
        d: path([["M", x + h / 3, y + 1], ["H", x + w - 1], ["V", y + h - 1], ["H", x + 1], ["V", y + h / 3], ["Z"]]),
        fill: "none",
        stroke: W,
        "stroke-width": 2,
      }),
    ),
  );
  // Rules with tick marks.
  for (const [y, step] of [
    [216, 8],
    [240, 16],
    [264, 32],
  ]) {
    parts.push(
      el("path", {
        d: path([
          ["M", 16, y + 0.5],
          ["H", 1008],
        ]),
        stroke: W,
        "stroke-width": 1,
      }),
    );
    for (let x = 16; x <= 1008; x += step)
      parts.push(
        el("path", {
          d: path([
            ["M", x + 0.5, y],
            ["V", y + ((x - 16) % (step * 4) === 0 ? 12 : 6)],
          ]),
          stroke: W,
          "stroke-width": 1,
        }),
      );
  }
  // Corner brackets, four turns, two weights.
  [2, 4].forEach((weight, row) => {
    [0, 90, 180, 270].forEach((turn, k) => {
      const cx = 48 + k * 80 + row * 320;
      parts.push(
        el("path", {
          d: "M-24 -8V-24H-8M8 -24H24V-8M24 8V24H8M-8 24H-24V8",
          fill: "none",
          stroke: W,
          "stroke-width": weight,
          transform: `translate(${cx} 332) rotate(${turn})`,
        }),
      );
    });
  });
  // Chevrons, single and double.
  for (let k = 0; k < 8; k++) {
    const x = 680 + k * 42;
    const d = k < 4 ? "M0 -14L12 0L0 14" : "M-6 -14L6 0L-6 14M6 -14L18 0L6 14";
    parts.push(
      el("path", { d, fill: "none", stroke: W, "stroke-width": 2 + (k % 4), transform: `translate(${x} 332)` }),
    );
  }
  // A 256 × 256 grid tile with a fine and a coarse grid.
  for (let i = 0; i <= 256; i += 16) {
    const o = i % 64 === 0 ? 0.6 : 0.25;
    parts.push(
      el("path", {
        d: path([
          ["M", 16 + i + 0.5, 384],
          ["V", 640],
          ["M", 16, 384 + i + 0.5],
          ["H", 272],
        ]),
        stroke: W,
        "stroke-opacity": o,
        "stroke-width": 1,
      }),
    );
  }
  // A light sweep: a soft diagonal band that the scene can slide over a heading.
  parts.push(el("rect", { x: 304, y: 384, width: 704, height: 128, fill: "url(#sweep)" }));
  // Edge strips: a dotted rail and a dashed rail.
  for (let x = 304; x < 1008; x += 8)
    parts.push(el("rect", { x, y: 536, width: 4, height: 4, fill: W, "fill-opacity": 0.8 }));
  parts.push(
    el("path", {
      d: path([
        ["M", 304, 560],
        ["H", 1008],
      ]),
      stroke: W,
      "stroke-width": 3,
      "stroke-dasharray": "24 8",
    }),
  );
  // Row separators with a diamond in the middle.
  for (const y of [600, 632]) {
    parts.push(
      el("path", {
        d: path([
          ["M", 304, y + 0.5],
          ["H", 640],
          ["M", 672, y + 0.5],
          ["H", 1008],
        ]),
        stroke: W,
        "stroke-width": 1,
      }),
    );
    parts.push(
      el("path", { d: path([["M", 656, y - 8], ["L", 664, y], ["L", 656, y + 8], ["L", 648, y], ["Z"]]), fill: W }),
    );
  }
  // Thin frames for panels, 9-slice style: corners and edges in one square.
  parts.push(
    el("path", { d: "M16 672H272V816H16Z M24 680H264V808H24Z", fill: W, "fill-rule": "evenodd", "fill-opacity": 0.9 }),
  );
  parts.push(el("path", { d: "M304 672H496L528 704V816H336L304 784Z", fill: "none", stroke: W, "stroke-width": 2 }));
  // Under the glyph crop: a long fading rule.
  parts.push(el("rect", { x: 16, y: 1004, width: 992, height: 4, fill: "url(#fade)" }));
  const defs = [
    el("linearGradient", { id: "plate", x1: 0, y1: 0, x2: 1, y2: 0 }, [
      el("stop", { offset: 0, "stop-color": W, "stop-opacity": 0.95 }),
      el("stop", { offset: 1, "stop-color": W, "stop-opacity": 0.35 }),
    ]),
    el("linearGradient", { id: "sweep", x1: 0, y1: 0, x2: 1, y2: 0.3 }, [
      el("stop", { offset: 0, "stop-color": W, "stop-opacity": 0 }),
      el("stop", { offset: 0.5, "stop-color": W, "stop-opacity": 0.5 }),
      el("stop", { offset: 1, "stop-color": W, "stop-opacity": 0 }),
    ]),
    el("linearGradient", { id: "fade", x1: 0, y1: 0, x2: 1, y2: 0 }, [
      el("stop", { offset: 0, "stop-color": W, "stop-opacity": 1 }),
      el("stop", { offset: 1, "stop-color": W, "stop-opacity": 0 }),
    ]),
  ].join("");
  return svg(ATLAS_SIZE, ATLAS_SIZE, parts, defs);
}

// File name → drawing. "condition.png" is not here: it is the condition icons' base layer file.
export const SINGLES = {
  "heading-atlas.png": headingAtlas,
  "selection-atlas.png": selectionAtlas,
  "key.png": keyIcon,
  "next.png": nextIcon,
  "menu-microprint.png": microprint,
  "help-circle.png": () => faceButton("circle"),
  "help-square.png": () => faceButton("square"),
  "nodld-atlases-l_shib_y01_wait_icon_0-054.png": waitIcon,
};
