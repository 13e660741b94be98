import { describe, expect, it } from "vitest";
import { keyAction, keyCap, keyFor } from "./keys";

describe("key tables", () => {
  it.each([
    // [code, editor open, action]
    ["KeyZ", false, "details"],
    ["KeyZ", true, "erase_back"],
    ["KeyV", false, null],
    ["KeyV", true, "space"],
    ["Space", false, null],
    ["Space", true, "shift"],
    ["Enter", false, null],
    ["Enter", true, "finish"],
    ["Escape", false, "back"],
    ["Escape", true, "back"],
    ["ArrowUp", true, "up"],
    ["ArrowDown", false, "down"],
    ["ArrowLeft", false, "left"],
    ["ArrowRight", true, "right"],
    ["KeyX", true, "confirm"],
    ["KeyC", false, "back"],
    ["KeyQ", false, "previous-tab"],
    ["KeyE", true, "next-tab"],
    ["KeyA", false, null],
    ["toString", false, null],
  ])("%s with the editor %s gives %s", (code, editorOpen, action) => {
    expect(keyAction(code, editorOpen)).toBe(action);
  });

  // The key hints name the first key of the tables that sends the action, as its cap reads.
  it.each([
    ["back", true, "Esc"],
    ["space", true, "V"],
    ["erase_back", true, "Z"],
    ["shift", true, "Space"],
    ["finish", true, "Enter"],
    ["details", false, "Z"],
    ["back", false, "Esc"],
    ["confirm", false, "X"],
    ["previous-tab", false, "Q"],
    ["next-tab", true, "E"],
    ["up", false, "↑"],
    ["shift", false, null],
    ["erase_back", false, null],
  ])("the hint for %s with the editor %s is %s", (action, editorOpen, cap) => {
    const code = keyFor(action, editorOpen);
    expect(code === null ? null : keyCap(code)).toBe(cap);
    if (code !== null) expect(keyAction(code, editorOpen)).toBe(action);
  });
});
