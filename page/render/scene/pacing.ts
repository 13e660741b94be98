// When the background scene draws. A scene frame costs much more than the script that draws it:
// for every frame in which the canvas changed, WebKit paints, composites and shows the view, which
// on a machine without a GPU is most of a core's time, spread over many threads. So the scene
// spends a budget of CPU time:
// - the console tells the page once a second what share of one core its whole process tree used
//   (client/cpu-share.ts); the scene draws as many frames as keep that share within the budget,
//   up to every animation frame (a GPU machine draws every frame unless the budget is exceeded).
//   Until the first report, or without one (a page outside the console), frames that keep pace
//   with the display are drawn on every animation frame and dearer ones as far apart as their
//   wall time divided by the budget. Every frame is drawn at the current time, so motion keeps
//   its speed and only grows less fluid;
// - where the page is painted without a GPU, at most a ceiling of frames a second;
// - input comes first: from an action until the frame that shows its answer has been shown, no
//   scene frame starts. Where frames are dear, the scene then keeps out of the way of the next
//   key for a moment: it draws only the changed page state, at once as it will stand (its
//   highlights and slides at rest), and the background waits;
// - nobody watching (the window hidden or unfocused, or a minute without input): at most one
//   frame a second;
// - still (by choice, or with the desktop's reduced-motion setting): one frame of the page as it
//   stands once its motion has come to rest, drawn again only when the page state changes.
// A change of the page state (cue, picker, option list) is drawn at the next chance whatever the
// budget, so the highlights always follow the selection.
import type { Attention } from "../../client/attention";

// "auto" paces the scene as above; "full" draws every animation frame, whatever it costs;
// "still" draws one still frame; "off" starts no scene at all.
export type SceneMode = "auto" | "full" | "still" | "off";
const MODES: readonly SceneMode[] = ["auto", "full", "still", "off"];

// The page's address carries the console's choice as `?scene=…`; anything else means "auto".
export function sceneModeFrom(search: string): SceneMode {
  const asked = new URLSearchParams(search).get("scene");
  return MODES.find((mode) => mode === asked) ?? "auto";
}

// How the scene draws: where the console paints the page without a GPU (it adds `paint=software`
// to the page's address), each frame costs a core's worth of software rendering, and a canvas of
// fewer pixels (scaled up to the game screen; the menus keep theirs) and a frame-rate ceiling
// let the budget buy fluid motion.
export interface ScenePaint {
  // Canvas pixels per game-screen pixel.
  resolution: number;
  fpsCeiling?: number;
}
export const SOFTWARE_PAINT: ScenePaint = { resolution: 0.5, fpsCeiling: 30 };

export function scenePaintFrom(search: string): ScenePaint {
  return new URLSearchParams(search).get("paint") === "software" ? SOFTWARE_PAINT : { resolution: 1 };
}

// The share of the time that scene frames may keep WebKit's frame pipeline busy (the rule without
// the console's reports).
export const SCENE_BUDGET = 0.4;
// The share of one core that the console's whole process tree may use while the scene is watched.
export const CPU_BUDGET = 0.4;
// What the console costs without its scene (polling the host, the clock): the part of the share
// that the scene's frame rate does not move.
const BASE_SHARE = 0.05;
// From one report to the next the frame rate at most halves or doubles: one busy second of the
// machine does not stop the scene.
const RATE_STEP = 2;
// A budget that allows this many frames a second or more draws every animation frame.
const EVERY_FRAME_FPS = 50;
// Without a report for this long the console's figures say nothing about the present.
const REPORT_STALE_MS = 3_000;
// Paced by a frame rate, a frame may start this much before its time: at the animation frame
// nearest to it. The next one is then planned from the time this one was due, so that frames
// average the rate even where it falls between the display's.
const FRAME_SLACK_MS = 4;
// A frame drawn later than this after its time starts the plan afresh.
const LATE_MS = 20;
// A frame shown within this long of the one before kept pace with a 60 Hz display.
export const CHEAP_FRAME_MS = 20;
// While watched, the scene moves at least once a second, whatever its frames cost.
export const LONGEST_INTERVAL_MS = 1_000;
// Nobody watching: at most one frame a second.
export const UNWATCHED_INTERVAL_MS = 1_000;
// Where frames are dear, the scene keeps out of the way this long after the last action.
export const INPUT_GRACE_MS = 1_000;
// Frames that take longer than this to show were held up by something else (a hidden window);
// they say nothing about the cost of a frame.
const LONGEST_SAMPLE_MS = 2_000;
// The cost of a frame is the median of the last few measurements: one frame held up by other
// work (an answer being drawn, a busy moment of the machine) does not change the pace.
const COST_SAMPLES = 5;

// Milliseconds from the start of one scene frame to the start of the next: 0 for every animation
// frame. `costMs` is null until the first frame has been measured.
export function frameInterval(costMs: number | null, watched: boolean): number {
  let interval = costMs === null || costMs <= CHEAP_FRAME_MS ? 0 : Math.min(LONGEST_INTERVAL_MS, costMs / SCENE_BUDGET);
  if (!watched) interval = Math.max(interval, UNWATCHED_INTERVAL_MS);
  return interval;
}

// The frame rate the CPU budget allows, from the share of one core the console's tree used while
// the scene drew `observedFps` frames a second.
export function budgetedFps(observedFps: number, share: number): number {
  const ratio = (CPU_BUDGET - BASE_SHARE) / Math.max(share - BASE_SHARE, 0.01);
  const step = Math.min(RATE_STEP, Math.max(1 / RATE_STEP, ratio));
  return Math.min(EVERY_FRAME_FPS, Math.max(1, observedFps * step));
}

// The frame rate the console's reports allow: each report is weighed against the frames drawn
// since the one before, as long as the budget alone paced them (watched, no action under way).
export class CpuPace {
  private fps: number | null = null;
  private reportedAt = -Infinity;
  private windowFrom: number | null = null;
  private frames = 0;
  private spoiled = false;

  frameDrawn(): void {
    this.frames += 1;
  }

  // The frames since the last report were not paced by the budget.
  spoil(): void {
    this.spoiled = true;
  }

  report(share: number, now: number): void {
    const seconds = this.windowFrom === null ? 0 : (now - this.windowFrom) / 1_000;
    if (!this.spoiled && seconds >= 0.5 && this.frames > 0) this.fps = budgetedFps(this.frames / seconds, share);
    this.windowFrom = now;
    this.frames = 0;
    this.spoiled = false;
    this.reportedAt = now;
  }

  // Milliseconds between frame starts (0: every animation frame), or null without a recent
  // report.
  interval(now: number): number | null {
    if (this.fps === null || now - this.reportedAt > REPORT_STALE_MS) return null;
    return this.fps >= EVERY_FRAME_FPS ? 0 : 1_000 / this.fps;
  }

  get framesPerSecond(): number | null {
    return this.fps;
  }
}

export interface LoopOptions {
  // At most this many scene frames a second (where the page is painted without a GPU).
  fpsCeiling?: number;
}

export interface LoopDeps {
  // A monotonic clock, milliseconds.
  now(): number;
  // Runs `run` at the start of the next frame WebKit draws (requestAnimationFrame).
  requestFrame(run: () => void): void;
  setTimer(run: () => void, delayMs: number): unknown;
  clearTimer(handle: unknown): void;
}

// Draws one scene frame; `settled`: as the page will stand once its motion has come to rest.
export type DrawScene = (settled: boolean) => void;

export interface LoopStats {
  frames: number;
  // The cost of a frame (ms from its start until the next frame could start), or null.
  costMs: number | null;
  // The frame rate the console's CPU reports allow, or null before the first.
  budgetFps: number | null;
}

export class SceneLoop {
  private draw: DrawScene | null = null;
  private readonly samples: number[] = [];
  private costMs: number | null = null;
  private frames = 0;
  private drawnAt = -Infinity;
  // Start of the last drawn frame while its cost is being measured.
  private measuringFrom: number | null = null;
  private frameRequested = false;
  private timer: unknown = null;
  private actionsPending = 0;
  // Animation frames still to pass before the last answer is on screen.
  private answerFrames = 0;
  private lastActionAt = -Infinity;
  private changed = true;
  private readonly cpu = new CpuPace();

  constructor(
    private readonly deps: LoopDeps,
    private readonly mode: Exclude<SceneMode, "off">,
    private readonly attention: Attention,
    private readonly options: LoopOptions = {},
  ) {
    attention.subscribe(() => {
      // A hidden window shows no frames: what its measurement saw is not the frame's cost.
      if (!attention.visible) this.measuringFrom = null;
      this.cpu.spoil();
      this.reschedule();
    });
  }

  get stats(): LoopStats {
    return { frames: this.frames, costMs: this.costMs, budgetFps: this.cpu.framesPerSecond };
  }

  // The share of one core the console's whole process tree used over the last second.
  cpuShareReported(share: number): void {
    const now = this.deps.now();
    if (this.mode !== "auto" || this.still() || !this.attention.watched() || this.inGrace(now)) this.cpu.spoil();
    this.cpu.report(share, now);
    this.reschedule();
  }

  // Starts drawing: the first frame is requested at once.
  start(draw: DrawScene): void {
    this.draw = draw;
    this.reschedule();
  }

  // The page state the scene shows has changed.
  stateChanged(): void {
    this.changed = true;
    this.reschedule();
  }

  // An action is on its way to the host.
  actionStarted(): void {
    this.cpu.spoil();
    this.actionsPending += 1;
    this.lastActionAt = this.deps.now();
  }

  // The action's answer has been applied (or the action has failed): once the frame that shows
  // it has been shown, the scene may draw again.
  actionSettled(): void {
    this.actionsPending = Math.max(0, this.actionsPending - 1);
    if (this.actionsPending === 0) {
      this.answerFrames = 2;
      this.reschedule();
    }
  }

  private still(): boolean {
    return this.mode === "still" || (this.mode === "auto" && this.attention.reducedMotion);
  }

  private interval(): number {
    if (this.mode === "full") return 0;
    const watched = this.attention.watched();
    const now = this.deps.now();
    let interval = this.cpu.interval(now) ?? frameInterval(this.costMs, true);
    if (this.options.fpsCeiling !== undefined) interval = Math.max(interval, 1_000 / this.options.fpsCeiling);
    return watched ? interval : Math.max(interval, UNWATCHED_INTERVAL_MS);
  }

  // Paced by a frame rate (the console's reports or the ceiling) rather than the frames' wall
  // time.
  private rated(now: number): boolean {
    return this.mode === "auto" && (this.cpu.interval(now) !== null || this.options.fpsCeiling !== undefined);
  }

  // Dear frames shortly after an action: only a changed page state is drawn, and at rest.
  private inGrace(now: number): boolean {
    return this.mode === "auto" && this.interval() > 0 && now - this.lastActionAt < INPUT_GRACE_MS;
  }

  // When the next frame is due, with nothing changed.
  private due(now: number): number {
    const due = this.drawnAt + this.interval() - (this.rated(now) ? FRAME_SLACK_MS : 0);
    return this.inGrace(now) ? Math.max(due, this.lastActionAt + INPUT_GRACE_MS) : due;
  }

  private mayDraw(now: number): boolean {
    if (this.actionsPending > 0 || this.answerFrames > 0) return false;
    if (this.changed) return true;
    return !this.still() && now >= this.due(now);
  }

  private onFrame = (): void => {
    this.frameRequested = false;
    const now = this.deps.now();
    if (this.measuringFrom !== null) {
      const sample = now - this.measuringFrom;
      if (sample <= LONGEST_SAMPLE_MS) this.record(sample);
      this.measuringFrom = null;
    }
    if (this.answerFrames > 0) this.answerFrames -= 1;
    if (this.draw !== null && this.mayDraw(now)) {
      const settled = this.still() || this.inGrace(now);
      this.changed = false;
      const planned = this.drawnAt + this.interval();
      const onTime = this.rated(now) && now >= planned - FRAME_SLACK_MS && now - planned < LATE_MS;
      this.drawnAt = onTime ? planned : now;
      // Paced by the console's reports, the frame's wall time is not needed: no animation frame
      // only to measure it.
      this.measuringFrom = this.cpu.interval(now) === null ? now : null;
      this.frames += 1;
      this.cpu.frameDrawn();
      this.draw(settled);
    }
    this.schedule();
  };

  private record(sample: number): void {
    this.samples.push(sample);
    if (this.samples.length > COST_SAMPLES) this.samples.shift();
    const sorted = [...this.samples].sort((a, b) => a - b);
    this.costMs = sorted[Math.floor(sorted.length / 2)]!;
  }

  private requestFrame(): void {
    this.frameRequested = true;
    this.deps.requestFrame(this.onFrame);
  }

  private reschedule(): void {
    if (this.timer !== null) this.deps.clearTimer(this.timer);
    this.timer = null;
    this.schedule();
  }

  // One wake-up at a time: an animation frame when one is needed now (to measure, to see an
  // answer shown, to draw), else a timer until the next frame is due.
  private schedule(): void {
    if (this.draw === null || this.frameRequested || this.timer !== null) return;
    if (this.measuringFrom !== null || this.answerFrames > 0) return this.requestFrame();
    if (this.actionsPending > 0) return;
    if (this.changed) return this.requestFrame();
    if (this.still()) return;
    const now = this.deps.now();
    const wait = this.due(now) - now;
    if (wait <= 0) return this.requestFrame();
    this.timer = this.deps.setTimer(() => {
      this.timer = null;
      this.schedule();
    }, wait);
  }
}

// The loop's clock and wake-ups in a browser window.
export function windowLoopDeps(view: Window): LoopDeps {
  return {
    now: () => view.performance.now(),
    requestFrame: (run) => view.requestAnimationFrame(() => run()),
    setTimer: (run, delayMs) => view.setTimeout(run, delayMs),
    clearTimer: (handle) => view.clearTimeout(handle as number),
  };
}
