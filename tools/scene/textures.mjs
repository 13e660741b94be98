// The interim scene textures: small RGBA pictures drawn pixel by pixel from a few primitives
// (near-black ground, slate greys, amber highlights, thin line work), the same bytes every run.
import { random } from "../art/svg.mjs";

const AMBER = [246, 170, 98];
const AMBER_DEEP = [183, 127, 69];
const SLATE = [166, 175, 176];
const SLATE_LIGHT = [201, 210, 212];
const PANEL = [28, 34, 37];

export class Picture {
  constructor(width, height) {
    this.width = width;
    this.height = height;
    this.rgba = Buffer.alloc(width * height * 4);
    this.origin = [0, 0];
  }

  // Runs `draw` with every coordinate shifted by (x, y), to place a part on a sheet.
  at(x, y, draw) {
    this.origin = [x, y];
    draw(this);
    this.origin = [0, 0];
  }

  // Source-over of one pixel; alpha 0 to 1.
  blend(x, y, [r, g, b], alpha) {
    x = Math.floor(x + this.origin[0]);
    y = Math.floor(y + this.origin[1]);
    if (x < 0 || y < 0 || x >= this.width || y >= this.height || alpha <= 0) return;
    const o = (y * this.width + x) * 4;
    const a = Math.min(1, alpha);
    const da = this.rgba[o + 3] / 255;
    const out = a + da * (1 - a);
    for (const [k, v] of [r, g, b].entries()) {
      this.rgba[o + k] = Math.round((v * a + this.rgba[o + k] * da * (1 - a)) / out);
    }
    this.rgba[o + 3] = Math.round(out * 255);
  }

  fill(x, y, w, h, colour, alpha = 1) {
    for (let j = y; j < y + h; j++) for (let i = x; i < x + w; i++) this.blend(i, j, colour, alpha);
  }

  // A thin outline one pixel wide.
  frame(x, y, w, h, colour, alpha = 1) {
    this.fill(x, y, w, 1, colour, alpha);
    this.fill(x, y + h - 1, w, 1, colour, alpha);
    this.fill(x, y + 1, 1, h - 2, colour, alpha);
    this.fill(x + w - 1, y + 1, 1, h - 2, colour, alpha);
  }

  // Corner brackets of `arm` pixels inside the rectangle.
  brackets(x, y, w, h, arm, colour, alpha = 1) {
    for (const [cx, cy, dx, dy] of [[x, y, 1, 1], [x + w - 1, y, -1, 1], [x, y + h - 1, 1, -1], [x + w - 1, y + h - 1, -1, -1]]) {
      for (let k = 0; k < arm; k++) {
        this.blend(cx + dx * k, cy, colour, alpha);
        this.blend(cx, cy + dy * k, colour, alpha);
      }
    }
  }

  line(x0, y0, x1, y1, colour, alpha = 1) {
    const steps = Math.ceil(Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0)));
    for (let s = 0; s <= steps; s++) {
      const f = steps === 0 ? 0 : s / steps;
      this.blend(x0 + (x1 - x0) * f, y0 + (y1 - y0) * f, colour, alpha);
    }
  }

  circle(cx, cy, radius, colour, alpha = 1, dash = 0) {
    const steps = Math.ceil(radius * 8);
    for (let s = 0; s < steps; s++) {
      const angle = (s / steps) * 2 * Math.PI;
      if (dash > 0 && Math.floor((s / steps) * dash) % 2 === 1) continue;
      this.blend(cx + Math.cos(angle) * radius, cy + Math.sin(angle) * radius, colour, alpha);
    }
  }

  // Every pixel of the rectangle from a function of its position inside it (0 to 1 each way).
  shade(x, y, w, h, colourAt) {
    for (let j = 0; j < h; j++) {
      for (let i = 0; i < w; i++) {
        const [colour, alpha] = colourAt((i + 0.5) / w, (j + 0.5) / h);
        this.blend(x + i, y + j, colour, alpha);
      }
    }
  }
}

const soft = (d) => Math.max(0, 1 - d) ** 2;

// Background sheet "000.png": panel plate, glow, hatch, light sweep, ring, and at x 256 the grid
// tile, chevrons, readout bars and a white block (for flat colour from the same texture).
function sceneSheet() {
  const p = new Picture(512, 256);
  p.at(256, 0, gridParts);
  p.fill(336, 40, 8, 8, [255, 255, 255], 1);
  p.fill(0, 0, 128, 64, PANEL, 0.82);
  p.frame(0, 0, 128, 64, SLATE, 0.35);
  p.brackets(0, 0, 128, 64, 8, AMBER, 0.9);
  p.fill(6, 6, 40, 2, AMBER_DEEP, 0.8);
  p.shade(128, 0, 64, 64, (u, v) => [[255, 255, 255], soft(Math.hypot(u - 0.5, v - 0.5) * 2)]);
  p.shade(0, 64, 256, 32, (u, v) => [[255, 255, 255], soft(Math.abs(u - 0.5) * 2) * (1 - Math.abs(v - 0.5))]);
  p.circle(64, 160, 60, SLATE_LIGHT, 0.9);
  p.circle(64, 160, 52, SLATE, 0.7, 48);
  p.circle(64, 160, 36, AMBER, 0.8, 12);
  for (let k = 0; k < 36; k++) {
    const a = (k / 36) * 2 * Math.PI;
    const inner = k % 9 === 0 ? 48 : 55;
    p.line(64 + Math.cos(a) * inner, 160 + Math.sin(a) * inner, 64 + Math.cos(a) * 60, 160 + Math.sin(a) * 60, SLATE_LIGHT, 0.8);
  }
  for (let k = -64; k < 64; k += 8) p.line(192 + k, 64, 192 + k + 64, 0, SLATE, 0.35);
  return p;
}

// Grid tile with crosses, chevrons, readout bars: 128 × 128.
function gridParts(p) {
  p.fill(0, 0, 64, 1, SLATE, 0.5);
  p.fill(0, 0, 1, 64, SLATE, 0.5);
  for (const [x, y] of [[0, 0], [32, 32]]) {
    p.fill(x + 28, y + 32, 9, 1, SLATE_LIGHT, 0.7);
    p.fill(x + 32, y + 28, 1, 9, SLATE_LIGHT, 0.7);
  }
  for (let k = 0; k < 3; k++) {
    p.line(68 + k * 18, 4, 80 + k * 18, 16, AMBER, 0.9);
    p.line(80 + k * 18, 16, 68 + k * 18, 28, AMBER, 0.9);
  }
  const rng = random(104);
  for (let k = 0; k < 14; k++) {
    const h = rng.int(6, 56);
    p.fill(4 + k * 9, 124 - h, 6, h, k % 5 === 0 ? AMBER : SLATE, k % 5 === 0 ? 0.9 : 0.55);
  }
}

// Panel frames "frame-002.png": menu plate, bracket, edge line.
function frameSheet() {
  const p = new Picture(256, 64);
  p.shade(0, 0, 256, 40, (u, v) => [PANEL, 0.9 - v * 0.15]);
  p.fill(0, 0, 256, 1, AMBER, 0.9);
  p.fill(0, 39, 256, 1, AMBER_DEEP, 0.7);
  p.brackets(0, 0, 256, 40, 10, SLATE_LIGHT, 0.9);
  p.brackets(0, 40, 24, 24, 12, AMBER, 1);
  p.shade(32, 40, 128, 4, (u) => [AMBER, soft(Math.abs(u - 0.5) * 2)]);
  return p;
}

// Cursor highlights "..-motion-atlas-001.png": bar, glow line, tick marker.
function cursorSheet() {
  const p = new Picture(512, 64);
  p.shade(0, 0, 512, 36, (u, v) => [u < 0.5 ? AMBER : AMBER_DEEP, (0.85 - u * 0.6) * (v < 0.08 ? 1.2 : 0.75)]);
  p.fill(0, 0, 512, 1, [255, 214, 160], 0.9);
  p.shade(0, 40, 512, 8, (u, v) => [[255, 226, 180], soft(Math.abs(v - 0.5) * 2) * (1 - u * 0.7)]);
  for (let j = 0; j < 16; j++) for (let i = 0; i <= j / 2; i++) p.blend(i + 1, 48 + j, AMBER, 1);
  p.line(1, 48, 1, 63, [255, 226, 180], 1);
  p.fill(480, 48, 8, 8, [255, 255, 255], 1);
  return p;
}

// Picker rows "selection-original-003.png": row plate and mark.
function pickerSheet() {
  const p = new Picture(512, 64);
  p.shade(0, 0, 448, 36, (u) => [PANEL, 0.85 - u * 0.3]);
  p.fill(0, 0, 3, 36, SLATE_LIGHT, 0.8);
  p.fill(0, 35, 448, 1, SLATE, 0.4);
  p.circle(464, 16, 11, AMBER, 1);
  p.circle(464, 16, 10, AMBER, 1);
  p.line(458, 16, 462, 21, AMBER, 1);
  p.line(462, 21, 471, 10, AMBER, 1);
  return p;
}

// Rule emblems "rule-selection-original-000.png": twelve schematic diagrams of 80 px.
function ruleSheet() {
  const p = new Picture(480, 160);
  for (let k = 0; k < 12; k++) {
    const x = (k % 6) * 80;
    const y = Math.floor(k / 6) * 80;
    const rng = random(400 + k);
    p.frame(x + 2, y + 2, 76, 76, SLATE, 0.6);
    p.brackets(x + 2, y + 2, 76, 76, 6, AMBER, 1);
    const shape = k % 4;
    if (shape === 0) for (let r = 8; r < 34; r += 8) p.circle(x + 40, y + 40, r, r === 8 ? AMBER : SLATE_LIGHT, 0.9);
    if (shape === 1) {
      p.fill(x + 14, y + 30, 22, 20, AMBER_DEEP, 0.8);
      p.fill(x + 44, y + 30, 22, 20, SLATE, 0.8);
      p.line(x + 40, y + 12, x + 40, y + 68, SLATE_LIGHT, 0.9);
    }
    if (shape === 2) {
      for (let a = 0; a < 3; a++) {
        const t = (a / 3) * 2 * Math.PI + k;
        p.line(x + 40, y + 40, x + 40 + Math.cos(t) * 28, y + 40 + Math.sin(t) * 28, AMBER, 1);
      }
      p.circle(x + 40, y + 40, 6, SLATE_LIGHT, 1);
    }
    if (shape === 3) {
      for (let n = 0; n < 6; n++) p.fill(x + rng.int(12, 60), y + rng.int(12, 60), 6, 6, n === 0 ? AMBER : SLATE_LIGHT, 0.9);
      p.frame(x + 24, y + 24, 32, 32, AMBER_DEEP, 0.9);
    }
  }
  return p;
}

export const MOTION_ATLAS = "..-..-..-client-helper-private-lobby-motion-atlas-001.png";

// File name → picture.
export function scenePictures() {
  return {
    "000.png": sceneSheet(),
    "frame-002.png": frameSheet(),
    [MOTION_ATLAS]: cursorSheet(),
    "selection-original-003.png": pickerSheet(),
    "rule-selection-original-000.png": ruleSheet(),
  };
}
