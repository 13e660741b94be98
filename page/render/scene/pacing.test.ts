import { describe, expect, it } from "vitest";
import { Attention, IDLE_AFTER_MS } from "../../client/attention";
import {
  budgetedFps,
  CPU_BUDGET,
  frameInterval,
  INPUT_GRACE_MS,
  type LoopDeps,
  SCENE_BUDGET,
  type SceneMode,
  SceneLoop,
  sceneModeFrom,
  scenePaintFrom,
  SOFTWARE_PAINT,
} from "./pacing";

const VSYNC_MS = 1000 / 60;

// A display and its web engine on a fake clock: animation frames come at the display's refresh
// ticks, but not before the frame pipeline has finished the last scene frame, which keeps it
// busy for `costMs`.
class FakeDisplay {
  time = 0;
  costMs: number;
  hidden = false;
  readonly draws: { at: number; settled: boolean }[] = [];
  private busyUntil = 0;
  private callbacks: (() => void)[] = [];
  private timers = new Map<number, { at: number; run: () => void }>();
  private nextTimer = 1;
  readonly deps: LoopDeps = {
    now: () => this.time,
    requestFrame: (run) => this.callbacks.push(run),
    setTimer: (run, delayMs) => {
      const id = this.nextTimer++;
      this.timers.set(id, { at: this.time + delayMs, run });
      return id;
    },
    clearTimer: (handle) => this.timers.delete(handle as number),
  };

  constructor(costMs: number) {
    this.costMs = costMs;
  }

  // A frame that costs more than the others, now and then: `slowEvery` frames, `slowMs`.
  slowEvery = 0;
  slowMs = 0;

  draw = (settled: boolean): void => {
    this.draws.push({ at: this.time, settled });
    const slow = this.slowEvery > 0 && this.draws.length % this.slowEvery === 0;
    this.busyUntil = this.time + (slow ? this.slowMs : this.costMs);
  };

  private nextFrameAt(): number {
    if (this.callbacks.length === 0 || this.hidden) return Infinity;
    // The first refresh after now, and not before the pipeline is free.
    const tick = Math.max(Math.floor(this.time / VSYNC_MS + 1e-9) + 1, Math.ceil(this.busyUntil / VSYNC_MS - 1e-9));
    return tick * VSYNC_MS;
  }

  // Runs timers and animation frames in time order up to `until`.
  runUntil(until: number): void {
    for (;;) {
      let timer: [number, { at: number; run: () => void }] | null = null;
      for (const entry of this.timers) if (timer === null || entry[1].at < timer[1].at) timer = entry;
      const frameAt = this.nextFrameAt();
      const at = Math.min(timer?.[1].at ?? Infinity, frameAt);
      if (at > until) break;
      this.time = Math.max(this.time, at);
      if (timer !== null && timer[1].at <= frameAt) {
        this.timers.delete(timer[0]);
        timer[1].run();
      } else {
        const due = this.callbacks;
        this.callbacks = [];
        for (const run of due) run();
      }
    }
    this.time = until;
  }

  drawsBetween(from: number, to: number): number[] {
    return this.draws.filter((draw) => draw.at >= from && draw.at < to).map((draw) => draw.at);
  }
}

function started(costMs: number, mode: Exclude<SceneMode, "off"> = "auto") {
  const display = new FakeDisplay(costMs);
  const attention = new Attention(() => display.time);
  const loop = new SceneLoop(display.deps, mode, attention);
  loop.start(display.draw);
  return { display, attention, loop };
}

const gaps = (times: number[]) => times.slice(1).map((t, i) => t - times[i]!);

describe("the scene's frame budget", () => {
  it("draws on every animation frame where frames keep pace with the display", () => {
    const { display } = started(5);
    display.runUntil(2_000);
    const draws = display.drawsBetween(200, 2_000);
    expect(draws.length).toBeGreaterThanOrEqual(Math.floor(1_800 / VSYNC_MS) - 1);
    for (const gap of gaps(draws)) expect(gap).toBeCloseTo(VSYNC_MS, 3);
  });

  it.each([
    // Frame pipeline time, and the frame rate it allows.
    [30, 10, 14],
    [60, 5, 7],
    [120, 2.5, 3.5],
  ])("spaces frames that keep the pipeline busy %i ms so that they take the budget", (costMs, lowFps, highFps) => {
    const { display, loop } = started(costMs);
    display.runUntil(10_000);
    const draws = display.drawsBetween(2_000, 10_000);
    const fps = draws.length / 8;
    expect(fps).toBeGreaterThanOrEqual(lowFps);
    expect(fps).toBeLessThanOrEqual(highFps);
    // The busy share: each frame keeps the pipeline busy until the next refresh after its cost.
    const busy = (Math.ceil(costMs / VSYNC_MS) * VSYNC_MS * draws.length) / 8_000;
    expect(busy).toBeLessThanOrEqual(SCENE_BUDGET + 0.05);
    expect(loop.stats.costMs).toBeGreaterThanOrEqual(costMs);
  });

  it("keeps a dear scene moving at least once a second", () => {
    const { display } = started(800);
    display.runUntil(10_000);
    for (const gap of gaps(display.drawsBetween(1_000, 10_000))) expect(gap).toBeLessThanOrEqual(1_000 + 2 * VSYNC_MS);
  });

  it("follows the machine: frames that grow dear are spaced, and drawn every frame again when cheap", () => {
    const { display } = started(5);
    display.runUntil(1_000);
    display.costMs = 90;
    display.runUntil(5_000);
    expect(display.drawsBetween(3_000, 5_000).length).toBeLessThanOrEqual(2 * 5);
    display.costMs = 5;
    display.runUntil(8_000);
    expect(display.drawsBetween(7_000, 8_000).length).toBeGreaterThanOrEqual(55);
  });

  it("keeps the display's rate through a slow frame now and then", () => {
    const { display } = started(5);
    display.slowEvery = 7;
    display.slowMs = 45;
    display.runUntil(3_000);
    // Each frame starts as soon as the one before is through.
    for (const gap of gaps(display.drawsBetween(1_000, 3_000))) expect(gap).toBeLessThanOrEqual(3 * VSYNC_MS + 1e-6);
  });

  it("gives the interval between frame starts for a cost and a watch state", () => {
    expect(frameInterval(null, true)).toBe(0);
    expect(frameInterval(16, true)).toBe(0);
    expect(frameInterval(50, true)).toBe(50 / SCENE_BUDGET);
    expect(frameInterval(5_000, true)).toBe(1_000);
    expect(frameInterval(16, false)).toBe(1_000);
  });
});

describe("nobody watching", () => {
  it.each([
    ["unfocused", (attention: Attention) => attention.update({ focused: false })],
    ["hidden", (attention: Attention) => attention.update({ visible: false })],
  ])("draws at most once a second while %s, and at once again when watched", (_name, unwatch) => {
    const { display, attention } = started(5);
    display.runUntil(1_000);
    unwatch(attention);
    display.runUntil(6_000);
    expect(display.drawsBetween(1_100, 6_000).length).toBeLessThanOrEqual(5);
    attention.update({ focused: true, visible: true });
    display.runUntil(6_000 + 2 * VSYNC_MS);
    expect(display.drawsBetween(6_000, 6_000 + 2 * VSYNC_MS).length).toBeGreaterThanOrEqual(1);
  });

  it("slows after a minute without input and resumes at the next input", () => {
    const { display, attention } = started(5);
    display.runUntil(IDLE_AFTER_MS + 5_000);
    expect(display.drawsBetween(IDLE_AFTER_MS + 1_000, IDLE_AFTER_MS + 5_000).length).toBeLessThanOrEqual(4);
    attention.input();
    const at = display.time;
    display.runUntil(at + 500);
    expect(display.drawsBetween(at, at + 2 * VSYNC_MS).length).toBe(1);
    expect(display.drawsBetween(at, at + 500).length).toBeGreaterThan(25);
  });

  it("does not count the time a hidden window shows no frames as the cost of a frame", () => {
    const { display, attention, loop } = started(5);
    display.runUntil(1_000);
    display.hidden = true;
    attention.update({ visible: false });
    display.runUntil(30_000);
    display.hidden = false;
    attention.update({ visible: true });
    display.runUntil(30_500);
    expect(loop.stats.costMs).toBeLessThan(2 * VSYNC_MS);
  });
});

describe("input first", () => {
  // Presses a key at `at`, whose answer is applied `roundTripMs` later; returns when the frame
  // showing the answer has been shown (the second animation frame after the answer).
  function press(display: FakeDisplay, loop: SceneLoop, at: number, roundTripMs: number, change = true): void {
    display.runUntil(at);
    loop.actionStarted();
    display.runUntil(at + roundTripMs);
    if (change) loop.stateChanged();
    loop.actionSettled();
  }

  it.each([
    ["cheap", 5],
    ["dear", 60],
  ])("starts no %s scene frame between an action and the frame that shows its answer", (_name, costMs) => {
    const { display, loop } = started(costMs);
    for (let at = 1_000; at < 5_000; at += 437) {
      press(display, loop, at, 30);
      const answerShown = at + 30 + 2 * VSYNC_MS;
      expect(display.drawsBetween(at, answerShown)).toEqual([]);
    }
  });

  it("draws the answer's changed state right after the answer, at rest where frames are dear", () => {
    const { display, loop } = started(60);
    press(display, loop, 1_000, 30);
    display.runUntil(1_200);
    const after = display.draws.filter((draw) => draw.at >= 1_030);
    expect(after.length).toBe(1);
    expect(after[0]!.at).toBeLessThanOrEqual(1_030 + 4 * VSYNC_MS);
    expect(after[0]!.settled).toBe(true);
  });

  it("keeps dear frames away from the next key while the user works, and resumes after", () => {
    const { display, loop } = started(60);
    // A key every 500 ms: only the answers' own frames are drawn.
    let last = 0;
    for (let at = 1_000; at <= 4_000; at += 500) {
      press(display, loop, at, 20);
      last = at;
    }
    display.runUntil(last + INPUT_GRACE_MS);
    expect(display.drawsBetween(1_000, last + INPUT_GRACE_MS).length).toBe(7);
    display.runUntil(last + INPUT_GRACE_MS + 2_000);
    expect(display.drawsBetween(last + INPUT_GRACE_MS, last + INPUT_GRACE_MS + 2_000).length).toBeGreaterThanOrEqual(8);
  });

  it("keeps drawing every frame between key presses where frames are cheap", () => {
    const { display, loop } = started(5);
    press(display, loop, 1_000, 20, false);
    display.runUntil(1_500);
    expect(display.drawsBetween(1_100, 1_500).length).toBeGreaterThan(20);
  });
});

describe("still and full scenes", () => {
  it.each([
    ["--scene=still", "still", false],
    ["the desktop's reduced motion", "auto", true],
  ] as const)("with %s: one frame at rest, and one more for each change of the page state", (_name, mode, reduced) => {
    const { display, attention, loop } = started(5, mode);
    attention.update({ reducedMotion: reduced });
    display.runUntil(5_000);
    expect(display.draws.length).toBeLessThanOrEqual(2);
    expect(display.draws.at(-1)!.settled).toBe(true);
    loop.stateChanged();
    display.runUntil(10_000);
    expect(display.drawsBetween(5_000, 10_000).length).toBe(1);
    expect(display.draws.at(-1)!.settled).toBe(true);
  });

  it("moves again when the desktop's animations come back on", () => {
    const { display, attention } = started(5);
    attention.update({ reducedMotion: true });
    display.runUntil(2_000);
    attention.update({ reducedMotion: false });
    display.runUntil(3_000);
    expect(display.drawsBetween(2_000, 3_000).length).toBeGreaterThan(50);
  });

  it("--scene=full draws every animation frame, whatever the cost, the focus or the motion setting", () => {
    const { display, attention } = started(60, "full");
    attention.update({ focused: false, reducedMotion: true });
    display.runUntil(3_000);
    for (const gap of gaps(display.drawsBetween(500, 3_000))) expect(gap).toBeCloseTo(4 * VSYNC_MS, 3);
  });

  it("reads the mode from the page's address", () => {
    expect(
      ["", "?scene=full", "?scene=still", "?scene=off", "?scene=fast", "?x=1&scene=off"].map(sceneModeFrom),
    ).toEqual(["auto", "full", "still", "off", "auto", "off"]);
  });
});

describe("the CPU budget the console reports", () => {
  // The console's process tree on the fake display: `baseShare` of a core without the scene and
  // `cpuMsPerFrame` of CPU time for each scene frame, reported once a second as the console does.
  function reporting(
    display: FakeDisplay,
    loop: SceneLoop,
    costs: { baseShare: number; cpuMsPerFrame: number },
    until: number,
  ): number[] {
    const shares: number[] = [];
    // Between two refreshes, as a timer of the console's would come.
    let at = Math.ceil(display.time / 1_000) * 1_000 + 5;
    for (; at <= until + 5; at += 1_000) {
      display.runUntil(at);
      const frames = display.drawsBetween(at - 1_000, at).length;
      const share = costs.baseShare + (frames * costs.cpuMsPerFrame) / 1_000;
      shares.push(share);
      loop.cpuShareReported(share);
    }
    return shares;
  }
  const mean = (values: number[]) => values.reduce((sum, value) => sum + value, 0) / values.length;

  it.each([
    // Wall time of a frame (ms), its CPU time, the ceiling; the frame rates to expect.
    ["fast on many threads: the wall time looks cheap", 5, 20, undefined, 14, 20],
    ["a software frame with the ceiling", 8, 12.7, 30, 24, 30],
    ["a frame cheap in CPU too: the ceiling holds", 5, 4, 30, 29, 31],
  ])("%s", (_name, wallMs, cpuMsPerFrame, fpsCeiling, lowFps, highFps) => {
    const display = new FakeDisplay(wallMs);
    const attention = new Attention(() => display.time);
    const loop = new SceneLoop(display.deps, "auto", attention, { fpsCeiling });
    loop.start(display.draw);
    const shares = reporting(display, loop, { baseShare: 0.05, cpuMsPerFrame }, 20_000);
    const fps = display.drawsBetween(10_000, 20_000).length / 10;
    expect(fps).toBeGreaterThanOrEqual(lowFps);
    expect(fps).toBeLessThanOrEqual(highFps);
    expect(mean(shares.slice(10))).toBeLessThanOrEqual(CPU_BUDGET + 0.03);
  });

  it("draws every animation frame while the budget allows it (a GPU), and fewer once exceeded", () => {
    const { display, loop } = started(3);
    reporting(display, loop, { baseShare: 0.05, cpuMsPerFrame: 2 }, 10_000);
    for (const gap of gaps(display.drawsBetween(5_000, 10_000))) expect(gap).toBeCloseTo(VSYNC_MS, 3);
    const shares = reporting(display, loop, { baseShare: 0.05, cpuMsPerFrame: 12 }, 25_000);
    expect(mean(shares.slice(-8))).toBeLessThanOrEqual(CPU_BUDGET + 0.03);
    expect(display.drawsBetween(17_000, 25_000).length / 8).toBeGreaterThanOrEqual(20);
  });

  it("keeps its rate through a time nobody watched, and through key presses", () => {
    const { display, attention, loop } = started(8);
    const costs = { baseShare: 0.05, cpuMsPerFrame: 12 };
    reporting(display, loop, costs, 10_000);
    const before = loop.stats.budgetFps!;
    attention.update({ focused: false });
    reporting(display, loop, costs, 20_000);
    for (let at = 20_100; at < 25_000; at += 300) {
      display.runUntil(at);
      loop.actionStarted();
      display.runUntil(at + 20);
      loop.actionSettled();
    }
    reporting(display, loop, costs, 25_000);
    expect(loop.stats.budgetFps).toBeCloseTo(before, 5);
    attention.update({ focused: true });
    // Once the last key's grace is over.
    reporting(display, loop, costs, 28_000);
    expect(display.drawsBetween(26_000, 28_000).length / 2).toBeGreaterThanOrEqual(0.8 * before);
  });

  it("falls back to the frames' wall time once the reports stop", () => {
    // Frames that keep the pipeline busy 25 ms: every second refresh.
    const { display, loop } = started(25);
    reporting(display, loop, { baseShare: 0.05, cpuMsPerFrame: 2 }, 10_000);
    expect(display.drawsBetween(8_000, 10_000).length / 2).toBeGreaterThan(25);
    display.runUntil(20_000);
    expect(display.drawsBetween(15_000, 20_000).length / 5).toBeLessThanOrEqual(13);
  });

  it("gives the frame rate a report allows, at most halved or doubled at a time", () => {
    expect(budgetedFps(30, CPU_BUDGET)).toBeCloseTo(30, 5);
    expect(budgetedFps(20, 0.05 + (CPU_BUDGET - 0.05) / 1.5)).toBeCloseTo(30, 5);
    expect(budgetedFps(20, 2)).toBe(10);
    expect(budgetedFps(20, 0)).toBe(40);
    expect(budgetedFps(40, 0)).toBe(50);
    expect(budgetedFps(0.5, 2)).toBe(1);
  });
});

describe("the scene's paint", () => {
  it("draws at a lower resolution with a frame-rate ceiling where the page is painted without a GPU", () => {
    expect(scenePaintFrom("?paint=software")).toEqual(SOFTWARE_PAINT);
    expect(scenePaintFrom("?scene=still&paint=software")).toEqual(SOFTWARE_PAINT);
    expect(SOFTWARE_PAINT.resolution).toBeLessThan(1);
    for (const search of ["", "?scene=full", "?paint=gpu"]) expect(scenePaintFrom(search)).toEqual({ resolution: 1 });
  });
});
