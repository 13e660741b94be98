import { describe, expect, it } from "vitest";
import type { Track } from "./document";
import { BLEND, OP } from "./scene-format";
import { evaluateTrack, trackLength } from "./track";

// Set at [640, 64], move over 840 ticks to [640, −293.125].
const drop = (loop?: boolean): Track => ({
  node: 1,
  ...(loop === undefined ? {} : { loop }),
  steps: [
    { op: OP.set, ticks: 0, vertices: [[640, 64]], colors: [[0, 0, 0, 0]], visible: true },
    { op: OP.move, ticks: 840, vertices: [[640, -293.125]], colors: [[128, 255, 64, 128]], blend: BLEND.add },
  ],
});

describe("evaluateTrack", () => {
  it.each([
    ["loop false holds the final state past the end", drop(false), 1000, [640, -293.125]],
    ["loop absent wraps: t mod 840", drop(), 1000, [640, 64 + (-357.125 * 160) / 840]],
    ["loop true wraps as well", drop(true), 840 + 420, [640, -114.5625]],
    ["half way of the move", drop(), 420, [640, -114.5625]],
    ["the start", drop(), 0, [640, 64]],
  ])("%s", (_name, track, t, vertex) => {
    const state = evaluateTrack(track, t);
    expect(state.vertices?.[0]?.[0]).toBeCloseTo(vertex[0]!, 9);
    expect(state.vertices?.[0]?.[1]).toBeCloseTo(vertex[1]!, 9);
  });

  it("interpolates colours too but applies the move's other keys only at its end", () => {
    const half = evaluateTrack(drop(), 420);
    expect(half.colors).toEqual([[64, 127.5, 32, 64]]);
    expect(half.blend).toBeUndefined();
    expect(half.visible).toBe(true);
    expect(evaluateTrack(drop(false), 840).blend).toBe(BLEND.add);
  });

  it("keeps the state's value where the step lacks an element, and skips keys one side lacks", () => {
    const track: Track = {
      node: 1,
      steps: [
        {
          op: OP.set,
          ticks: 0,
          vertices: [
            [0, 0],
            [10, 10],
          ],
          scale: 1,
        },
        { op: OP.move, ticks: 10, vertices: [[100, 50]], angle: 1024, scale: 3 },
      ],
    };
    const state = evaluateTrack(track, 5);
    expect(state.vertices).toEqual([
      [50, 25],
      [10, 10],
    ]);
    expect(state.scale).toBe(2);
    expect(state.angle).toBeUndefined();
  });

  it("holds through a wait, uses `duration` as the length and treats length 0 as time 0", () => {
    const track: Track = {
      node: 1,
      duration: 50,
      steps: [
        { op: OP.set, ticks: 0, scale: 1 },
        { op: OP.wait, ticks: 20 },
        { op: OP.move, ticks: 20, scale: 2 },
        { op: OP.move, ticks: 20, scale: 4 },
      ],
    };
    expect(trackLength(track)).toBe(50);
    expect(evaluateTrack(track, 10).scale).toBe(1);
    expect(evaluateTrack(track, 30).scale).toBe(1.5);
    expect(evaluateTrack(track, 55).scale).toBe(1);
    const still: Track = { node: 1, steps: [{ op: OP.set, ticks: 0, scale: 7 }] };
    expect(evaluateTrack(still, 123).scale).toBe(7);
  });
});
