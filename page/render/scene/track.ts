// Track evaluation: the state a track gives its node at a time in ticks.
import type { Track, TrackStep } from "./document";
import { OP } from "./scene-format";

export type TrackState = Partial<TrackStep>;

// A track's length: its `duration`, else the sum of its steps' ticks.
export function trackLength(track: Track): number {
  if (track.duration !== undefined) return track.duration;
  let sum = 0;
  for (const step of track.steps) sum += step.ticks;
  return sum;
}

const lerp = (from: number, to: number, f: number): number => from + (to - from) * f;

// Element by element; where `to` lacks an element the `from` value stays.
function lerpList(from: number[], to: number[], f: number): number[] {
  return from.map((value, i) => (i < to.length ? lerp(value, to[i]!, f) : value));
}

function lerpLists(from: number[][], to: number[][], f: number): number[][] {
  return from.map((value, i) => (i < to.length ? lerpList(value, to[i]!, f) : value));
}

// The state part way through a move step: only keys both sides have are interpolated; the
// step's other keys wait for its end.
function moving(state: TrackState, step: TrackStep, f: number): TrackState {
  const out: TrackState = { ...state };
  if (state.vertices && step.vertices) out.vertices = lerpLists(state.vertices, step.vertices, f);
  if (state.colors && step.colors) out.colors = lerpLists(state.colors, step.colors, f);
  if (state.uv && step.uv) out.uv = lerpList(state.uv, step.uv, f);
  if (state.size && step.size) out.size = lerpList(state.size, step.size, f);
  if (state.scale !== undefined && step.scale !== undefined) out.scale = lerp(state.scale, step.scale, f);
  if (state.angle !== undefined && step.angle !== undefined) out.angle = lerp(state.angle, step.angle, f);
  return out;
}

export function evaluateTrack(track: Track, t: number): TrackState {
  const length = trackLength(track);
  let y = length === 0 ? 0 : track.loop === false ? Math.min(t, length) : t % length;
  let state: TrackState = {};
  for (const step of track.steps) {
    if (step.op === OP.set) {
      state = { ...state, ...step };
      continue;
    }
    if (y >= step.ticks) {
      y -= step.ticks;
      if (step.op === OP.move) state = { ...state, ...step };
      continue;
    }
    return step.op === OP.move ? moving(state, step, y / step.ticks) : state;
  }
  return state;
}
