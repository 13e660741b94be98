// The README's Keys tables name exactly the keys of the input tables, each with what it does:
// a key added, dropped or moved in keys.ts without the README following fails here.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { keyAction, keyCap, keyCodes } from "./keys";

const readme = readFileSync(new URL("../../README.md", import.meta.url), "utf8");

// The rows (key cell, description cell) of the first table after the line `heading`.
function tableAfter(heading: string): [string, string][] {
  const lines = readme.split("\n");
  const start = lines.findIndex((line) => line.startsWith(heading));
  expect(start, `README has "${heading}"`).toBeGreaterThan(-1);
  const rows: [string, string][] = [];
  for (const line of lines.slice(start + 1)) {
    if (rows.length > 0 && !line.startsWith("|")) break;
    const cells = line
      .split("|")
      .slice(1, -1)
      .map((cell) => cell.trim());
    if (cells.length === 2 && !cells[0]!.startsWith("---") && cells[0] !== "Key" && !cells[0]!.startsWith("Key ")) {
      rows.push([cells[0]!, cells[1]!]);
    }
  }
  return rows;
}

// What a row's description says for each action.
const WORDS: Record<string, string> = {
  up: "move",
  down: "move",
  left: "move",
  right: "move",
  confirm: "choose",
  back: "back",
  details: "details",
  "previous-tab": "previous",
  "next-tab": "next",
};
const EDITOR_WORDS: Record<string, string> = {
  ...WORDS,
  confirm: "types the selected key",
  back: "Back",
  erase_back: "Backspace",
  space: "a space",
  shift: "Shift",
  finish: "Enter",
  "previous-tab": "nothing",
  "next-tab": "nothing",
};

describe.each([
  ["the menus", "Menus:", false, WORDS],
  ["the on-screen keyboard", "| Key (on-screen keyboard) |", true, EDITOR_WORDS],
])("README's keys for %s", (_name, heading, editorOpen, words) => {
  const rows = tableAfter(heading);
  const byCap = new Map(keyCodes(editorOpen).map((code) => [keyCap(code), code]));
  const documented = rows.flatMap(([keys, does]) =>
    keys
      .split(/,| or | /)
      .filter((name) => name !== "")
      .map((name) => [name, byCap.get(name) ?? null, does] as const),
  );

  it("names every key of the tables, and only those", () => {
    expect(documented.filter(([, code]) => code === null).map(([name]) => name)).toEqual([]);
    expect(new Set(documented.map(([, code]) => code))).toEqual(new Set(keyCodes(editorOpen)));
  });

  it("says what each key does", () => {
    for (const [name, code, does] of documented) {
      const action = code === null ? null : keyAction(code, editorOpen);
      expect(action, name).not.toBeNull();
      expect(does, `${name} (${action})`).toContain(words[action!]);
    }
  });
});
