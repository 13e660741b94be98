import { describe, expect, it } from "vitest";
import { roundHalfEven, tintPixels } from "./icons";

describe("round half to even", () => {
  it.each([
    [0, 128, 0],
    [64, 128, 0], // 0.5
    [192, 128, 2], // 1.5
    [320, 128, 2], // 2.5
    [65, 128, 1],
    [63, 128, 0],
    [254 * 255, 255, 254],
  ])("%d / %d = %d", (n, d, q) => {
    expect(roundHalfEven(n, d)).toBe(q);
  });
});

describe("tinting a layer's pixels", () => {
  const tint = (pixel: number[], color: [number, number, number, number]) => {
    const data = new Uint8ClampedArray(pixel);
    tintPixels(data, color);
    return [...data];
  };

  it.each<[string, number[], [number, number, number, number], number[]]>([
    [
      "the key colour keeps red, removes blue and scales green",
      [200, 255, 90, 255],
      [255, 55, 0, 128],
      [200, 55, 0, 255],
    ],
    ["green scaled to the nearest integer", [10, 100, 10, 255], [255, 55, 0, 128], [10, 22, 0, 255]], // 21.57
    ["alpha 64 halves the opacity", [255, 255, 255, 200], [255, 255, 255, 64], [255, 255, 255, 100]],
    ["an alpha half rounds to even, down", [0, 0, 0, 1], [255, 255, 255, 64], [0, 0, 0, 0]], // 0.5
    ["an alpha half rounds to even, up", [0, 0, 0, 3], [255, 255, 255, 64], [0, 0, 0, 2]], // 1.5
    ["alpha above 128 is clamped", [0, 0, 0, 200], [255, 255, 255, 255], [0, 0, 0, 255]],
    ["white tints to the colour", [255, 255, 255, 255], [0, 200, 255, 128], [0, 200, 255, 255]],
  ])("%s", (_name, pixel, color, expected) => {
    expect(tint(pixel, color)).toEqual(expected);
  });

  it("tints every pixel", () => {
    expect(tint([255, 0, 0, 255, 0, 255, 0, 128], [100, 180, 190, 128])).toEqual([100, 0, 0, 255, 0, 180, 0, 128]);
  });
});
