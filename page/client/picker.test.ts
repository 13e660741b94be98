import { describe, expect, it } from "vitest";
import { isPicker } from "./picker";

describe("isPicker", () => {
  const frame = { selected: 3, scroll: 1 };
  it.each([
    ["rules", frame, true],
    ["maps", frame, true],
    // Opened from the catalog, not from a rotation entry: an ordinary list.
    ["rules", null, false],
    ["maps", undefined, false],
    // The map options carry a frame too, but their rows move as an option list.
    ["map-options", frame, false],
    ["weapons", frame, false],
    [undefined, frame, false],
  ] as const)("layout %s with frame %o: %s", (layout, rotationFrame, expected) => {
    expect(isPicker(layout, rotationFrame)).toBe(expected);
  });
});
