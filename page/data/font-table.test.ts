import { execFileSync } from "node:child_process";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { fontTable } from "./font-table";

// The published sizes of every font, in 1/16 px: a full-width glyph ("A"), a half-width glyph
// ("i"), the glyph height and the height of the space.
const sizes: [string, number, number, number, number][] = [
  ["000030", 512, 256, 416, 128],
  ["000031", 410, 205, 333, 102],
  ["17c5c1", 435, 218, 416, 128],
  ["000034", 307, 154, 250, 77],
  ["000036", 256, 128, 208, 64],
  ["1ac6b0", 205, 102, 166, 51],
  ["00e2d4", 230, 115, 208, 64],
  ["5afae4", 256, 128, 208, 208],
];

describe("font table", () => {
  it("holds exactly the eight fonts, each with the 95 printable characters", () => {
    expect(Object.keys(fontTable).sort()).toEqual(sizes.map(([id]) => id).sort());
    const printable = Array.from({ length: 95 }, (_, i) => String.fromCharCode(0x20 + i));
    for (const glyphs of Object.values(fontTable)) expect(Object.keys(glyphs).sort()).toEqual(printable.sort());
  });

  it.each(sizes)("font %s draws full %i, half %i, height %i, space height %i", (id, full, half, height, space) => {
    const font = fontTable[id]!;
    expect(font["A"]!.metrics).toEqual([full, height]);
    expect(font["~"]!.metrics).toEqual([full, height]);
    for (const c of " !',.ijl") expect(font[c]!.metrics[0]).toBe(half);
    expect(font[" "]!.metrics[1]).toBe(space);
  });

  it.each([
    ["000030", "0", [32768, 34815, 0, 10923]],
    ["000030", "A", [2048, 4096, 10923, 21845]],
    ["000030", "~", [61439, 63487, 21845, 32768]],
    ["000030", " ", [0, 1024, 0, 3361]],
    ["000030", "l", [24576, 25600, 21845, 32768]],
    ["5afae4", " ", [0, 1024, 0, 10923]],
    ["00e2d4", "(", [16896, 18432, 0, 10923]],
    ["00e2d4", ")", [18432, 20096, 0, 10923]],
    ["000036", "(", [16384, 18432, 0, 10923]],
  ])("font %s cuts %j from %j", (id, char, uv) => {
    expect(fontTable[id]![char]!.uv).toEqual(uv);
  });

  it("trims the caption font's parentheses", () => {
    expect(fontTable["00e2d4"]!["("]!.metrics).toEqual([173, 208]);
    expect(fontTable["00e2d4"]![")"]!.metrics).toEqual([187, 208]);
  });

  it("is what its generator writes", () => {
    const generator = resolve(import.meta.dirname, "../../tools/font-table/generate.mjs");
    expect(() => execFileSync(process.execPath, [generator, "--check"], { stdio: "pipe" })).not.toThrow();
  });
});
