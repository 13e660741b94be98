// The text editor dialog that the host opens over the "room" screen: a label, the edit field,
// the 45-key on-screen keyboard and the legend. The field never changes its own text: typing,
// paste and caret moves leave it as actions (client/input.ts), and only the host's state is
// written into it here.
import { element } from "../element";
import { EDIT_FIELD_ID } from "../../client/edit-field";
import { keyCap, keyFor } from "../../client/keys";
import type { EditorState, SendAction, SessionState } from "../../client/types";
import { editorLabel, editorMaxLength, KEY_COUNT, keyClasses, keyView } from "./form-values";

const LEGEND: ReadonlyArray<readonly [action: string, icon: string, iconClass: string, word: string]> = [
  ["back", "○", "circle", "Back"],
  ["space", "△", "triangle", "Space"],
  ["erase_back", "□", "square", "Backspace"],
  ["shift", "▭", "select", "Shift"],
  ["finish", "▸", "start", "Enter"],
];

// In keyboard input mode the legend shows keys instead of pad buttons (the style sheet picks):
// while the edit field has the focus, the keys that act there (the field types as any text
// field does); elsewhere in the dialog, the editor's key table.
const TYPING_CAPS: Readonly<Record<string, string>> = {
  back: "Esc",
  space: "Space",
  erase_back: "⌫",
  shift: "Shift",
  finish: "Enter",
};
const TYPING_HINT = "Tab: on-screen keyboard";
const KEYBOARD_HINT = "Shift+Tab: type in the field";

function keyCapSpan(doc: Document, where: string, text: string): HTMLSpanElement {
  const cap = element(doc, "span", `legend-key ${where}`, text);
  cap.setAttribute("aria-hidden", "true");
  return cap;
}

export interface Editor {
  // Opens, fills or closes the dialog for the state's `editor`.
  update(state: SessionState): void;
}

function fillDialog(dialog: HTMLDialogElement): {
  label: HTMLLabelElement;
  field: HTMLTextAreaElement;
  grid: HTMLDivElement;
} {
  const doc = dialog.ownerDocument;
  const label = element(doc, "label", "");
  label.id = "edit-label";
  label.htmlFor = EDIT_FIELD_ID;
  const field = doc.createElement("textarea");
  field.id = EDIT_FIELD_ID;
  field.autocomplete = "off";
  field.spellcheck = false;
  field.setAttribute("autocorrect", "off");
  field.setAttribute("autocapitalize", "off");
  const grid = element(doc, "div", "");
  grid.id = "osk-grid";
  grid.setAttribute("role", "group");
  grid.setAttribute("aria-label", "On-screen keyboard");
  // The input mapping sends a legend button's data-action on click.
  const legend = element(doc, "div", "");
  legend.id = "osk-legend";
  for (const [action, icon, iconClass, word] of LEGEND) {
    const button = element(doc, "button", "");
    button.type = "button";
    button.dataset.action = action;
    const glyph = element(doc, "span", `legend-icon ${iconClass}`, icon);
    glyph.setAttribute("aria-hidden", "true");
    const code = keyFor(action, true);
    button.append(
      glyph,
      keyCapSpan(doc, "typing", TYPING_CAPS[action] ?? ""),
      keyCapSpan(doc, "osk", code === null ? "" : keyCap(code)),
      element(doc, "span", "legend-word", word),
    );
    legend.append(button);
  }
  const hint = element(doc, "span", "");
  hint.id = "editor-keys-hint";
  hint.setAttribute("aria-hidden", "true");
  hint.append(element(doc, "span", "typing", TYPING_HINT), element(doc, "span", "osk", KEYBOARD_HINT));
  dialog.replaceChildren(label, hint, field, grid, legend);
  return { label, field, grid };
}

function createKeys(grid: HTMLElement, send: SendAction): HTMLButtonElement[] {
  const doc = grid.ownerDocument;
  const keys = Array.from({ length: KEY_COUNT }, (_, index) => {
    const key = element(doc, "button", ["osk-key", ...keyClasses(index)].join(" "));
    key.type = "button";
    key.tabIndex = -1;
    key.dataset.index = String(index);
    // Only a real movement moves the keyboard's focus: a key under a resting pointer does not.
    key.addEventListener("pointermove", (event) => {
      if (key.disabled || key.classList.contains("selected")) return;
      if (event.movementX === 0 && event.movementY === 0) return;
      send({ action: "key_select", index });
    });
    key.addEventListener("click", () => send({ action: "key_activate", index }));
    return key;
  });
  grid.replaceChildren(...keys);
  return keys;
}

// `roomLabels` name the edited fields.
export function createEditor(dialog: HTMLDialogElement, send: SendAction, roomLabels: readonly string[]): Editor {
  const { label, field, grid } = fillDialog(dialog);
  let keys: HTMLButtonElement[] = [];

  function open(editor: EditorState): void {
    label.textContent = editorLabel(editor, roomLabels);
    field.maxLength = editorMaxLength(editor);
    const opening = !dialog.open;
    if (opening) dialog.show();
    if (field.value !== editor.text) field.value = editor.text;
    if (opening && dialog.ownerDocument.hasFocus()) field.focus({ preventScroll: true });
    field.setSelectionRange(editor.start, editor.end);
    if (keys.length === 0) keys = createKeys(grid, send);
    keys.forEach((key, index) => {
      const view = keyView(editor, index);
      key.textContent = view.label;
      key.disabled = view.disabled;
      key.classList.toggle("selected", view.selected);
      key.setAttribute("aria-pressed", String(view.selected));
    });
  }

  return {
    update(state) {
      if (state.editor) {
        open(state.editor);
      } else if (dialog.open) {
        dialog.close();
        field.value = "";
      }
    },
  };
}
