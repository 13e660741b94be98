import { describe, expect, it } from "vitest";
import { overlaps, type Rect } from "./layout-report";

describe("icon and label overlap", () => {
  it.each<[string, Rect, Rect, boolean]>([
    ["icon inside the label", [10, 10, 32, 32], [0, 0, 200, 40], true],
    ["one pixel in from the right", [199, 0, 32, 32], [0, 0, 200, 40], true],
    ["touching on the right edge", [200, 0, 32, 32], [0, 0, 200, 40], false],
    ["touching on the bottom edge", [10, 40, 32, 32], [0, 0, 200, 40], false],
    ["beside it", [400, 4, 32, 32], [10, 0, 200, 40], false],
  ])("%s", (_name, icon, label, expected) => {
    expect([overlaps(icon, label), overlaps(label, icon)]).toEqual([expected, expected]);
  });
});
