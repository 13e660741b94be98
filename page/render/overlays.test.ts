import { describe, expect, it } from "vitest";
import { floorLayers, levelName } from "./overlays";

const plan = (layers: number, basement: boolean) => ({
  layers: Array.from({ length: layers }, (_, m) => `floor-00${m}.png`),
  grid: "floor-009.png",
  basement,
});
const SHOWN = 127 / 128;
const OTHER = 0.25;

describe("map floor levels", () => {
  it.each([
    // layers, basement, shown level, drawn layers with their opacity, level name
    [1, false, 0, [[0, SHOWN]], "LEVEL  1"],
    [
      3,
      false,
      1,
      [
        [0, OTHER],
        [1, SHOWN],
      ],
      "LEVEL  2",
    ],
    [
      3,
      false,
      2,
      [
        [0, OTHER],
        [1, OTHER],
        [2, SHOWN],
      ],
      "LEVEL  3",
    ],
    [
      2,
      true,
      0,
      [
        [0, SHOWN],
        [1, OTHER],
      ],
      "LEVEL-1",
    ],
    [
      2,
      true,
      1,
      [
        [0, OTHER],
        [1, SHOWN],
      ],
      "LEVEL  1",
    ],
    [
      3,
      true,
      0,
      [
        [0, SHOWN],
        [1, OTHER],
      ],
      "LEVEL-1",
    ],
    [
      3,
      true,
      2,
      [
        [0, OTHER],
        [1, OTHER],
        [2, SHOWN],
      ],
      "LEVEL  2",
    ],
  ] as const)("%d layers, basement %s, level %d", (layers, basement, level, drawn, name) => {
    const floor = plan(layers, basement);
    expect(floorLayers(floor, level)).toEqual(drawn.map(([m, opacity]) => ({ file: `floor-00${m}.png`, opacity })));
    expect(levelName(floor, level)).toBe(name);
  });
});
