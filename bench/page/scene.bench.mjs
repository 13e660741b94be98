// Scene frame cost: the straightforward player (every node copied, one draw per quad) against the
// batched one, in the same browser and run, on the busiest screens (rotation table with a moving
// picker, the actions menu, the room). Prints, per frame: nodes evaluated, quads, draw calls and
// script time (page/tests/scene-measure.ts; the same measurement runs in WebKitGTK through
// build/bench/bare_webview and in the console itself through build/bench/startup_bench).
// With --smoke (the test suite's run) it draws a few frames once and only checks that every
// screen produced its numbers; times are printed, never checked.
const measure = (page, smoke) =>
  page.evaluate((smoke) => window.__scene.measure(smoke ? window.__scene.SMOKE_ROUNDS : undefined), smoke);

const numbersOf = ({ nodes, quads, drawCalls, ms }) => [nodes, quads, drawCalls, ms];

export const tests = [
  {
    name: "scene frame: naive vs batched",
    async run({ page, harnessUrl, smoke }) {
      await page.goto(harnessUrl);
      const results = await measure(page, smoke);
      console.log(
        "screen         | nodes | quads | draw calls naive → batched (ratio) | script ms/frame naive → batched",
      );
      for (const { name, naive, batched } of results) {
        console.log(
          `${name.padEnd(14)} | ${String(batched.nodes).padStart(5)} | ${String(batched.quads).padStart(5)} | ` +
            `${naive.drawCalls} → ${batched.drawCalls} (${(naive.drawCalls / batched.drawCalls).toFixed(1)}×) | ` +
            `${naive.ms.toFixed(3)} → ${batched.ms.toFixed(3)}`,
        );
      }
      const missing = results.filter(
        ({ naive, batched }) =>
          naive === undefined ||
          batched === undefined ||
          ![...numbersOf(naive), ...numbersOf(batched)].every((n) => Number.isFinite(n) && n >= 0) ||
          naive.drawCalls === 0 ||
          batched.drawCalls === 0,
      );
      if (results.length === 0 || missing.length > 0) {
        throw new Error(`no numbers for ${missing.map((r) => r.name).join(", ") || "any screen"}`);
      }
      // Draw calls do not depend on the machine: batching that stops paying is a fault.
      const unbatched = results.filter(({ naive, batched }) => naive.drawCalls < 5 * batched.drawCalls);
      if (unbatched.length > 0)
        throw new Error(`fewer than 5× fewer draw calls on ${unbatched.map((r) => r.name).join(", ")}`);
      const slow = results.filter(({ batched }) => batched.ms > 16.7 / 2);
      if (!smoke && slow.length > 0)
        console.log(`time goal (half a 60 Hz frame) missed on ${slow.map((r) => r.name).join(", ")}`);
    },
  },
];
