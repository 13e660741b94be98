// The keyboard: physical key codes (not the characters they type) to action names, and the caps
// the key hints show. The tables are the whole mapping; the functions only read them.

// While the text editor is open `editor` applies, otherwise `menu`; a code that table lacks is
// looked up in `always`.
export const KEY_TABLES = {
  editor: {
    KeyZ: "erase_back",
    KeyV: "space",
    Space: "shift",
    Enter: "finish",
    Escape: "back",
  },
  menu: {
    KeyZ: "details",
    Escape: "back",
  },
  always: {
    ArrowUp: "up",
    ArrowDown: "down",
    ArrowLeft: "left",
    ArrowRight: "right",
    KeyX: "confirm",
    KeyC: "back",
    KeyQ: "previous-tab",
    KeyE: "next-tab",
  },
} as const satisfies Record<string, Readonly<Record<string, string>>>;

// Keys whose default is to click the focused button.
export const ACTIVATION_KEYS: ReadonlySet<string> = new Set(["Enter", "NumpadEnter", "Space"]);

const KEY_CAPS: Readonly<Record<string, string>> = {
  Escape: "Esc",
  Backspace: "⌫",
  ArrowUp: "↑",
  ArrowDown: "↓",
  ArrowLeft: "←",
  ArrowRight: "→",
};

function firstTable(editorOpen: boolean): Readonly<Record<string, string>> {
  return editorOpen ? KEY_TABLES.editor : KEY_TABLES.menu;
}

// The action of a physical key code, or null when the key means nothing to the menu.
export function keyAction(code: string, editorOpen: boolean): string | null {
  const first = firstTable(editorOpen);
  const always: Readonly<Record<string, string>> = KEY_TABLES.always;
  return Object.hasOwn(first, code) ? first[code]! : Object.hasOwn(always, code) ? always[code]! : null;
}

// Every key code that means something, in table order.
export function keyCodes(editorOpen: boolean): string[] {
  return [...new Set([...Object.keys(firstTable(editorOpen)), ...Object.keys(KEY_TABLES.always)])];
}

// The first key code in table order that sends `action`, or null: what the screen's key hints
// show, so that they follow the tables above.
export function keyFor(action: string, editorOpen: boolean): string | null {
  return keyCodes(editorOpen).find((code) => keyAction(code, editorOpen) === action) ?? null;
}

// The text on a key cap for a key code: "KeyZ" is "Z", "Escape" "Esc".
export function keyCap(code: string): string {
  return KEY_CAPS[code] ?? (/^Key[A-Z]$/.test(code) ? code.slice(3) : code);
}
