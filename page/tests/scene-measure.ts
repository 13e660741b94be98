// The scene benchmark's measurement, run inside the page (headless Chromium or WebKitGTK): the
// straightforward and the batched player take turns on the busiest screens. Per screen and
// player: nodes evaluated, quads, draw calls, and script time per frame (median of rounds).
import type { FrameStats, SceneValues } from "../render/scene/player";
import type { ScenePlayer } from "../render/scene/player";

const NOW = 1_700_000_000_000;
const cue = (fields: Partial<NonNullable<SceneValues["cue"]>>) => ({
  page: "",
  index: 0,
  lines: 1,
  epoch: NOW,
  scroll: 0,
  rotationIndex: 0,
  rotationScroll: 0,
  actionCount: 2,
  illustration: -1,
  ...fields,
});
const SCREENS: Array<[string, Partial<SceneValues>]> = [
  ["room", { cue: cue({ page: "room", index: 3, lines: 2 }) }],
  [
    "rules picker",
    {
      cue: cue({ page: "rotation", index: 2, illustration: 2 }),
      picker: {
        selected: 3,
        previous: 2,
        direction: 1,
        count: 10,
        anchor: 2,
        marked: 4,
        map: false,
        epoch: NOW,
        offset: 0,
      },
    },
  ],
  ["actions", { cue: cue({ page: "catalog/actions", index: 1, rotationIndex: 7, rotationScroll: 1, actionCount: 3 }) }],
];
// A full measurement; a smoke run (CI) draws a few frames once, only to show that it works.
export interface MeasureRounds {
  frames: number;
  rounds: number;
  warmUpRounds: number;
}
export const FULL_ROUNDS: MeasureRounds = { frames: 60, rounds: 7, warmUpRounds: 2 };
// Inside the console, whose page also polls the host meanwhile: fewer rounds, so that the run
// ends in a few minutes on a busy machine.
export const CONSOLE_ROUNDS: MeasureRounds = { frames: 30, rounds: 3, warmUpRounds: 1 };
export const SMOKE_ROUNDS: MeasureRounds = { frames: 3, rounds: 1, warmUpRounds: 0 };

type Pair = Record<"naive" | "batched", { player: ScenePlayer; gl: WebGLRenderingContext }>;

const median = (list: number[]): number => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)]!;

export function measureScene(players: Pair, { frames, rounds, warmUpRounds }: MeasureRounds = FULL_ROUNDS) {
  return SCREENS.map(([name, fields]) => {
    const values: SceneValues = { sceneEpoch: NOW, sceneOffset: 0, cue: null, picker: null, option: null, ...fields };
    const result = { name } as Record<string, unknown>;
    const times: Record<string, number[]> = { naive: [], batched: [] };
    for (let round = -warmUpRounds; round < rounds; round += 1) {
      for (const mode of ["naive", "batched"] as const) {
        const { player, gl } = players[mode];
        const start = performance.now();
        let stats: FrameStats | undefined;
        for (let f = 0; f < frames; f += 1) stats = player.frame(values, NOW + 1000 + f * 16.7);
        const end = performance.now();
        // Wait for the GPU so that one player's queue does not bill the other's time.
        gl.finish();
        if (round >= 0) times[mode]!.push((end - start) / frames);
        result[mode] = { ...stats, ms: 0 };
      }
    }
    for (const mode of ["naive", "batched"]) (result[mode] as { ms: number }).ms = median(times[mode]!);
    return result;
  });
}
