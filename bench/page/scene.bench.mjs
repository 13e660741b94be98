// Scene frame cost: the straightforward player (every node copied, one draw per quad) against the
// batched one, in the same browser and run, on the busiest screens (rotation table with a moving
// picker, the actions menu, the room). Prints, per frame: nodes evaluated, quads, draw calls and
// script time (page/tests/scene-measure.ts; the same measurement runs in WebKitGTK through
// build/bench/scene_webkit_bench).
const measure = (page) => page.evaluate(() => window.__scene.measure());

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
      const failed = results.filter(({ naive, batched }) => naive.drawCalls < 5 * batched.drawCalls || batched.ms > 16.7 / 2);
      if (failed.length > 0) throw new Error(`goal missed on ${failed.map((r) => r.name).join(", ")}`);
    },
  },
];
