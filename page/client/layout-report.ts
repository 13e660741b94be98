// The geometry of the catalog rows on screen, sent to the host with each readiness report so
// that it can check the layout the operator actually sees.
import type { JsonValue, PickerMotion } from "./types";

export type Rect = [number, number, number, number];

function rectOf(element: Element): Rect {
  const box = element.getBoundingClientRect();
  return [Math.round(box.x), Math.round(box.y), Math.round(box.width), Math.round(box.height)];
}

// Strict on all four edges: rectangles that only touch do not overlap.
export function overlaps(a: Rect, b: Rect): boolean {
  return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

export function layoutReport(doc: Document, picker: PickerMotion | null): JsonValue {
  const body = doc.querySelector("#app .catalog-rows");
  if (body === null) return null;
  const rows: { index: string | null; rect: Rect; label: Rect | null; icon: Rect | null; disabled: boolean }[] = [];
  const overlapping: string[] = [];
  for (const row of body.querySelectorAll(".catalog-row")) {
    if (row.getClientRects().length === 0) continue;
    const labelElement = row.querySelector(".row-label");
    const iconElement = row.querySelector(".option-icon");
    const label = labelElement ? rectOf(labelElement) : null;
    const icon = iconElement ? rectOf(iconElement) : null;
    const index = row.getAttribute("data-index");
    rows.push({ index, rect: rectOf(row), label, icon, disabled: (row as HTMLButtonElement).disabled === true });
    if (label && icon && overlaps(icon, label) && index !== null) overlapping.push(index);
  }
  return {
    picker: picker === null ? null : { ...picker },
    body: rectOf(body),
    rows,
    option_label_icon_overlaps: overlapping,
  };
}
