// Whether a page is a picker: a rules or maps list opened from a rotation entry (the state
// carries the frame of the entry it edits) slides over the rotation table instead of scrolling.
// The state model, the wheel, the chrome and the catalog all ask this one question.
import type { SessionState } from "./types";

const PICKER_LAYOUTS: ReadonlySet<string> = new Set(["rules", "maps"]);

export function isPicker(layout: string | undefined, frame: SessionState["rotation_frame"]): boolean {
  return frame !== null && frame !== undefined && layout !== undefined && PICKER_LAYOUTS.has(layout);
}
