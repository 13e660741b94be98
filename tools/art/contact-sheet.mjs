// A contact sheet for review: every picture scaled into a cell of a grid, on the screen's ground
// with a slate frame, its file name underneath. Written as SVG (the pictures embedded as PNG data)
// for the same renderer as the art.
import { el, svg } from "./svg.mjs";

const CELL_WIDTH = 208;
const CELL_HEIGHT = 150;
const PICTURE_HEIGHT = 120;
const COLUMNS = 8;

// pictures: [[file, { width, height }, pngBytes]] → SVG text.
export function contactSheetSvg(pictures) {
  const rows = Math.ceil(pictures.length / COLUMNS);
  const parts = [el("rect", { width: COLUMNS * CELL_WIDTH, height: rows * CELL_HEIGHT, fill: "#060809" })];
  pictures.forEach(([file, { width, height }, png], i) => {
    const x = (i % COLUMNS) * CELL_WIDTH;
    const y = Math.floor(i / COLUMNS) * CELL_HEIGHT;
    const scale = Math.min(1, (CELL_WIDTH - 16) / width, PICTURE_HEIGHT / height);
    const [w, h] = [width * scale, height * scale];
    const [left, top] = [x + (CELL_WIDTH - w) / 2, y + 4 + (PICTURE_HEIGHT - h) / 2];
    parts.push(
      el("rect", { x: left - 0.5, y: top - 0.5, width: w + 1, height: h + 1, fill: "#121819", stroke: "#3a4244" }),
    );
    parts.push(
      el("image", { x: left, y: top, width: w, height: h, href: `data:image/png;base64,${png.toString("base64")}` }),
    );
    parts.push(
      el(
        "text",
        {
          x: x + CELL_WIDTH / 2,
          y: y + CELL_HEIGHT - 10,
          "text-anchor": "middle",
          "font-family": "DejaVu Sans",
          "font-size": 10,
          fill: "#a6afb0",
        },
        `${file} ${width}×${height}`.replace(/&/g, "&amp;").replace(/</g, "&lt;"),
      ),
    );
  });
  return svg(COLUMNS * CELL_WIDTH, rows * CELL_HEIGHT, parts);
}
