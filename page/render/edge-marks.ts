// The two vertical marks at the screen's edges: the brand reading upward at the right, the
// version reading downward at the left, both centred on the screen's middle line.
import { drawBitmapText, tintCanvas } from "./bitmap-text";

const MARK_FONT = "1ac6b0";
const MARK_SPACING = -1;
const MARK_COLOUR = "rgb(155, 182, 177)";
// The mark colour's alpha, 68 in 1/128 units, as an opacity.
const MARK_OPACITY = ((68 / 128) * 100) / 128;

const MARKS = [
  { text: "ZAVAVE DERUVO", side: "right" },
  { text: "Ver.2.18.7", side: "left" },
] as const;

// One mark after the other, each drawn before the next; rejects when a mark cannot be drawn.
export async function drawEdgeMarks(app: HTMLElement): Promise<void> {
  for (const { text, side } of MARKS) {
    const mark = app.ownerDocument.createElement("div");
    mark.className = `edge-mark ${side}`;
    await drawBitmapText(mark, text, MARK_FONT, MARK_SPACING);
    const canvas = mark.querySelector("canvas");
    if (canvas === null) throw new Error(`The edge mark "${text}" could not be drawn.`);
    tintCanvas(canvas, MARK_COLOUR);
    mark.style.opacity = String(MARK_OPACITY);
    app.append(mark);
  }
}
