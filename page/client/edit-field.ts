// The text editor's edit field: which element it is, which elements take typing of their own,
// and what its before-input events ask for. The field never edits itself; typing leaves it as
// actions and the host's state writes the text back.
import type { Action } from "./types";

export const EDIT_FIELD_ID = "edit-value";

const BEFORE_INPUT_ACTIONS: Readonly<Record<string, string>> = {
  deleteContentBackward: "erase_back",
  deleteContentForward: "erase_forward",
  insertText: "insert",
  insertReplacementText: "insert",
  deleteByCut: "insert",
};

const NON_TEXT_INPUTS: ReadonlySet<string> = new Set([
  "button",
  "checkbox",
  "radio",
  "submit",
  "reset",
  "range",
  "color",
  "file",
  "image",
]);

// The action of a before-input event in the edit field, or null when it sends nothing.
export function beforeInputAction(inputType: string, data: string | null): Action | null {
  const action = Object.hasOwn(BEFORE_INPUT_ACTIONS, inputType) ? BEFORE_INPUT_ACTIONS[inputType]! : null;
  if (action === null) return null;
  return action === "insert" ? { action, text: data ?? "" } : { action };
}

// Whether keys aimed at `target` type into it rather than work the menu.
export function isTextEntry(target: unknown): boolean {
  const tag = (target as { tagName?: unknown } | null)?.tagName;
  if (tag === "TEXTAREA") return true;
  if (tag !== "INPUT") return false;
  return !NON_TEXT_INPUTS.has(String((target as { type?: unknown }).type ?? "text").toLowerCase());
}

export function isEditField(target: unknown): boolean {
  return (target as { id?: unknown } | null)?.id === EDIT_FIELD_ID;
}
