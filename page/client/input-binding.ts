// Attaches an input mapping to the document: keys and pointer presses anywhere, the wheel over
// the menu area, and the edit field, editor dialog and legend of the text editor.
import { isEditField } from "./edit-field";
import type { InputMapping } from "./input";

export function bindInput(doc: Document, input: InputMapping): void {
  doc.addEventListener("keydown", (event) => input.onKeyDown(event));
  doc.addEventListener("pointerdown", () => input.onPointerDown(), { capture: true });
  doc.getElementById("menu")?.addEventListener("wheel", (event) => input.onWheel(event), { passive: false });
  doc.addEventListener("beforeinput", (event) => {
    if (isEditField(event.target)) input.onBeforeInput(event);
  });
  doc.addEventListener("paste", (event) => {
    if (isEditField(event.target)) input.onPaste(event);
  });
  // "cancel" does not bubble, so it is caught on its way down.
  doc.addEventListener(
    "cancel",
    (event) => {
      if ((event.target as Element | null)?.id === "editor") input.onEditorCancel(event);
    },
    { capture: true },
  );
  doc.addEventListener("click", (event) => {
    const legend = (event.target as Element | null)?.closest?.("#osk-legend [data-action]");
    const action = legend?.getAttribute("data-action");
    if (action) input.onLegend(action);
  });
  doc.addEventListener("selectionchange", () => {
    const active = doc.activeElement;
    input.onSelectionChange(isEditField(active) ? (active as HTMLTextAreaElement) : null);
  });
}
