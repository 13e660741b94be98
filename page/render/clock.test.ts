import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { clockText } from "./clock";

describe("clock text", () => {
  const zone = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = "UTC";
  });
  afterAll(() => {
    process.env.TZ = zone;
  });

  const second = Date.UTC(2026, 0, 2, 3, 4, 5);
  it.each([
    ["the first half of a second after the epoch", second + 499, second, "01-02-2026 03:04"],
    ["its second half", second + 500, second, "01-02-2026 03`04"],
    ["a time before the epoch", second - 300, second, "01-02-2026 03`04"],
    ["an epoch off the whole second", second + 300, second + 750, "01-02-2026 03`04"],
    ["the next half second after it", second + 800, second + 750, "01-02-2026 03:04"],
    ["no state (epoch 0)", Date.UTC(2026, 11, 31, 23, 59, 0, 250), 0, "12-31-2026 23:59"],
  ])("during %s", (_, now, epoch, text) => {
    expect(clockText(now, epoch)).toBe(text);
  });
});
