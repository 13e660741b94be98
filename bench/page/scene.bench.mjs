// Scene frame cost: the straightforward player (every node copied, one draw per quad) against the
// batched one, in the same browser and run, on the busiest screens (rotation table with a moving
// picker, the actions menu, the room). Prints, per frame: nodes evaluated, quads, draw calls and
// script time (median of rounds of 60 frames, the two players taking turns).
const NOW = 1_700_000_000_000;
const cue = (fields) => ({ page: "", index: 0, lines: 1, epoch: NOW, scroll: 0, rotationIndex: 0, rotationScroll: 0, actionCount: 2, illustration: -1, ...fields });
const SCREENS = [
  ["room", { cue: cue({ page: "room", index: 3, lines: 2 }) }],
  ["rules picker", {
    cue: cue({ page: "rotation", index: 2, illustration: 2 }),
    picker: { selected: 3, previous: 2, direction: 1, count: 10, anchor: 2, marked: 4, map: false, epoch: NOW, offset: 0 },
  }],
  ["actions", { cue: cue({ page: "catalog/actions", index: 1, rotationIndex: 7, rotationScroll: 1, actionCount: 3 }) }],
];

async function measure(page) {
  return page.evaluate(async ({ screens, now }) => {
    const players = await window.__scene.playerPair();
    const FRAMES = 60;
    const ROUNDS = 7;
    const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
    const out = [];
    for (const [name, fields] of screens) {
      const values = { sceneEpoch: now, sceneOffset: 0, cue: null, picker: null, option: null, ...fields };
      const times = { naive: [], batched: [] };
      const stats = {};
      for (let round = -2; round < ROUNDS; round += 1) {
        for (const mode of ["naive", "batched"]) {
          const { player, gl } = players[mode];
          const start = performance.now();
          for (let f = 0; f < FRAMES; f += 1) stats[mode] = player.frame(values, now + 1000 + f * 16.7);
          const end = performance.now();
          // Wait for the GPU so that one player's queue does not bill the other's time.
          gl.finish();
          if (round >= 0) times[mode].push((end - start) / FRAMES);
        }
      }
      out.push({ name, naive: { ...stats.naive, ms: median(times.naive) }, batched: { ...stats.batched, ms: median(times.batched) } });
    }
    return out;
  }, { screens: SCREENS, now: NOW });
}

export const tests = [
  {
    name: "scene frame: naive vs batched",
    async run({ page, harnessUrl }) {
      await page.goto(harnessUrl);
      const results = await measure(page);
      console.log("screen         | nodes | quads | draw calls naive → batched (ratio) | script ms/frame naive → batched");
      for (const { name, naive, batched } of results) {
        console.log(`${name.padEnd(14)} | ${String(batched.nodes).padStart(5)} | ${String(batched.quads).padStart(5)} | ` +
          `${naive.drawCalls} → ${batched.drawCalls} (${(naive.drawCalls / batched.drawCalls).toFixed(1)}×) | ` +
          `${naive.ms.toFixed(3)} → ${batched.ms.toFixed(3)}`);
      }
      const failed = results.filter(({ naive, batched }) => naive.drawCalls < 5 * batched.drawCalls || batched.ms > 16.7 / 4);
      if (failed.length > 0) throw new Error(`goal missed on ${failed.map((r) => r.name).join(", ")}`);
    },
  },
];
