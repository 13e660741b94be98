// Fakes for the client's tests: a scriptable bridge that records every call, a screen that
// records what it was told, and a session state builder.
import type { Bridge, EventHandler } from "./bridge";
import type { PadLike } from "./pads";
import type { Screen } from "./screen";
import baseState from "../tests/session-state.json";
import type { SessionResponse, SessionState } from "./types";

export interface BridgeCall {
  cmd: string;
  args: Record<string, unknown>;
  at: number;
}

type Handler = (args: Record<string, unknown>) => unknown;

export class FakeBridge implements Bridge {
  calls: BridgeCall[] = [];
  isPresent = true;
  handlers: Record<string, Handler> = {};

  constructor(private readonly clock: () => number = () => Date.now()) {}

  present(): boolean {
    return this.isPresent;
  }

  async invoke<T>(cmd: string, args: object = {}): Promise<T> {
    const record = args as Record<string, unknown>;
    this.calls.push({ cmd, args: record, at: this.clock() });
    const handler = this.handlers[cmd];
    if (!handler) throw `Unknown command ${cmd}`;
    return (await handler(record)) as T;
  }

  listen(_event: string, _handler: EventHandler): () => void {
    return () => {};
  }

  // The session requests of the recorded calls, by their `op` (and events by "event").
  requests(kind: "session" | "ui_ready" | "event"): BridgeCall[] {
    return this.calls.filter((call) => {
      if (call.cmd !== "request") return false;
      const value = call.args.value as Record<string, unknown>;
      if (kind === "event") return value.event !== undefined;
      return value.op === kind && value.event === undefined;
    });
  }

  named(cmd: string): BridgeCall[] {
    return this.calls.filter((call) => call.cmd === cmd);
  }
}

export type ScreenRecord = ["inert", boolean] | ["notice", string | null] | ["title", string] | ["render", unknown];

export class RecordingScreen implements Screen {
  log: ScreenRecord[] = [];
  inert = false;
  notice: string | null = null;
  title = "Server control";
  lines = 1;

  setApplicationInert(inert: boolean): void {
    this.inert = inert;
    this.log.push(["inert", inert]);
  }
  setNotice(text: string | null): void {
    this.notice = text === "" ? null : text;
    this.log.push(["notice", text]);
  }
  setWindowTitle(text: string): void {
    this.title = text;
    this.log.push(["title", text]);
  }
  mainRender(state: SessionState): void {
    this.log.push(["render", state.revision]);
  }
  commentLineCount(): number {
    return this.lines;
  }
  renders(): unknown[] {
    return this.log.filter((entry) => entry[0] === "render").map((entry) => entry[1]);
  }
}

// The session state that every page test starts from (the browser tests read the same file).
export function menuState(fields: Partial<SessionState> = {}): SessionState {
  return { ...(structuredClone(baseState) as SessionState), ...fields };
}

export function sessionResponse(
  menu: Partial<SessionState> = {},
  host: Partial<SessionResponse["host"]> = {},
  error?: string | null,
): SessionResponse {
  const response: SessionResponse = {
    menu: menuState(menu),
    host: { running: true, applied_revision: "b1", ...host },
  };
  if (error !== undefined) response.error = error;
  return response;
}

// A connected pad of `mapping` with the given buttons down and axes at `axes`.
export const pad = (mapping: string, buttons: number[], axes: number[] = [0, 0]): PadLike => ({
  connected: true,
  mapping,
  axes,
  buttons: Array.from({ length: 17 }, (_, index) => ({ pressed: buttons.includes(index) })),
});
