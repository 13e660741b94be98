// Game lettering drawn from the glyph atlas: one canvas of exactly the text's size per request.
import { fontTable, type GlyphRecord } from "../data/font-table";

const ATLAS_URL = "/game/heading-atlas.png";
const CROP_TOP_PX = 836;
const CROP_WIDTH_PX = 1024;
const CROP_HEIGHT_PX = 156;
const UV_UNIT = 65535;

export const DEFAULT_FONT = "000030";
export const DEFAULT_SPACING = -4;

// One shared image: every drawing waits on its single decode. null when it cannot be decoded,
// which leaves every drawing without a canvas for the rest of the page load.
let atlas: Promise<HTMLImageElement | null> | null = null;

export function requestAtlas(): Promise<HTMLImageElement | null> {
  if (atlas === null) {
    const image = new Image();
    image.src = ATLAS_URL;
    atlas = image.decode().then(
      () => image,
      () => null,
    );
  }
  return atlas;
}

// An atlas edge in crop pixels, snapped to 1/16 px (halves up) so that every glyph of a column
// samples from the same sub-pixel position.
function cropEdge(value: number, cropSize: number): number {
  const sixteenths = Math.floor((2 * value * cropSize * 16 + UV_UNIT) / (2 * UV_UNIT));
  return sixteenths / 16;
}

export interface Measured {
  glyphs: GlyphRecord[];
  width: number;
  height: number;
}

// Characters outside the font are neither drawn nor measured: the others close up.
export function measureBitmapText(text: string, fontId: string, spacing: number): Measured | null {
  const font = fontTable[fontId];
  if (font === undefined) return null;
  const glyphs: GlyphRecord[] = [];
  for (const char of text) {
    const glyph = Object.hasOwn(font, char) ? font[char] : undefined;
    if (glyph !== undefined) glyphs.push(glyph);
  }
  let width = 0;
  let height = 1;
  for (const glyph of glyphs) {
    width += glyph.metrics[0] / 16 + spacing;
    height = Math.max(height, glyph.metrics[1] / 16);
  }
  if (glyphs.length > 0) width -= spacing;
  return { glyphs, width: Math.max(width, 0), height };
}

export function bitmapKey(text: string, fontId: string, spacing: number, colour?: string): string {
  return JSON.stringify([text, fontId, spacing, colour ?? null]);
}

// Draws `text` into `host` as one canvas. Repeating the host's last request costs one string
// comparison; while the atlas decodes, a later request with another text owns the host.
export async function drawBitmapText(
  host: HTMLElement,
  text: string,
  fontId: string = DEFAULT_FONT,
  spacing: number = DEFAULT_SPACING,
  colour?: string,
): Promise<void> {
  const key = bitmapKey(text, fontId, spacing, colour);
  if (host.dataset.bitmap === key) return;
  host.dataset.bitmap = key;
  host.setAttribute("aria-label", text);
  host.dataset.text = text;

  const image = await requestAtlas();
  if (host.dataset.text !== text || image === null) return;
  const measured = measureBitmapText(text, fontId, spacing);
  if (measured === null) return;

  const canvas = host.ownerDocument.createElement("canvas");
  canvas.width = Math.ceil(measured.width);
  canvas.height = Math.ceil(measured.height);
  canvas.style.width = `${measured.width}px`;
  canvas.style.height = `${measured.height}px`;
  canvas.style.display = "block";
  canvas.setAttribute("aria-hidden", "true");
  const context = canvas.getContext("2d");
  if (context !== null) {
    let pen = 0;
    for (const { metrics, uv } of measured.glyphs) {
      const left = cropEdge(uv[0], CROP_WIDTH_PX);
      const right = cropEdge(uv[1], CROP_WIDTH_PX);
      const top = cropEdge(uv[2], CROP_HEIGHT_PX);
      const bottom = cropEdge(uv[3], CROP_HEIGHT_PX);
      const width = metrics[0] / 16;
      // Pulled in by a quarter pixel on every side so filtering never reaches a neighbour cell.
      context.drawImage(
        image,
        left + 0.25,
        CROP_TOP_PX + top + 0.25,
        right - left - 0.5,
        bottom - top - 0.5,
        pen,
        0,
        width,
        metrics[1] / 16,
      );
      pen += width + spacing;
    }
    if (colour) tintCanvas(canvas, colour);
  }
  host.replaceChildren(canvas);
}

// Every drawn pixel takes the colour and keeps its alpha; transparent pixels stay transparent.
export function tintCanvas(canvas: HTMLCanvasElement, colour: string): void {
  const context = canvas.getContext("2d");
  if (context === null) return;
  context.save();
  context.globalCompositeOperation = "source-in";
  context.fillStyle = colour;
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.restore();
}
