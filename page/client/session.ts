// The session client loop: start-up, the poll tick, readiness reports, UI sync with hand-off,
// the event chain that sends the user's actions one at a time, and the reconnecting state.
import type { SessionAlerts } from "./alerts";
import { type Bridge, errorText } from "./bridge";
import type { Screen } from "./screen";
import { pageText } from "./page-name";
import type { StateModel } from "./state";
import type { Action, JsonValue, SendAction, SessionState } from "./types";

export const PAGE_VERSION = "2026.09.27-shared-58";
export const POLL_DELAY_MS = 100;
export const RETRY_DELAY_MS = 2_000;
export const READY_INTERVAL_MS = 15_000;
export const SYNC_INTERVAL_MS = 30_000;

export const NO_BRIDGE_NOTICE = "Shared menu requires the SSH desktop connection.";
export const RECONNECTING_TITLE = "Reconnecting to yrn…";

export interface SessionDeps {
  bridge: Pick<Bridge, "present" | "invoke">;
  screen: Screen;
  model: StateModel;
  // Local wall clock, milliseconds.
  now(): number;
  setTimeout(run: () => void, delayMs: number): unknown;
  reload(): void;
  randomUUID(): string;
  // The input mode of the input mapping, for the readiness report.
  inputMode(): string;
  // The webview's inner size in CSS pixels.
  windowSize(): { width: number; height: number };
  // Geometry of the catalog rows on screen, or null.
  layoutReport(): JsonValue | null;
  // Hears each action that goes to the host, and when its answer has been applied or the action
  // has failed or been dropped.
  actions?: ActionObserver;
  // Hears every applied session response and every failure, for the desktop notifications.
  alerts?: SessionAlerts;
}

export interface ActionObserver {
  sent(): void;
  settled(): void;
}

export interface SessionClient {
  readonly instance: string;
  readonly state: SessionState | null;
  readonly connected: boolean;
  // Starts the client; resolves once `resume` has completed and the poll loop runs.
  start(): Promise<void>;
  send: SendAction;
  // Settles when every event queued so far has been sent or dropped.
  idle(): Promise<void>;
}

export function createSessionClient(deps: SessionDeps): SessionClient {
  const { bridge, screen, model } = deps;
  let instance = "";
  let sequence = 0;
  let connected = false;
  let busy = false;
  let chain: Promise<void> = Promise.resolve();
  let nextReadyAt = 0;
  let nextSyncAt = 0;
  let failures = 0;
  let handingOff = false;

  function fail(error: unknown): void {
    connected = false;
    failures += 1;
    screen.setApplicationInert(true);
    screen.setWindowTitle(RECONNECTING_TITLE);
    screen.setNotice(errorText(error));
    deps.alerts?.failed();
  }

  // `own` when the response answers one of this page's events rather than a poll.
  function apply(response: unknown, own: boolean): void {
    const applied = model.apply(response, () => {
      connected = true;
      failures = 0;
      if (!handingOff) screen.setApplicationInert(false);
    });
    deps.alerts?.applied(applied, own);
  }

  function request(value: object): Promise<unknown> {
    return bridge.invoke("request", { value });
  }

  function readiness(): Record<string, JsonValue> {
    const size = deps.windowSize();
    return {
      op: "ui_ready",
      version: PAGE_VERSION,
      instance,
      page: model.state ? pageText(model.state.page) : null,
      input_mode: deps.inputMode(),
      width: size.width,
      height: size.height,
      layout: deps.layoutReport() ?? null,
    };
  }

  // Returns false when the page is about to reload and must schedule nothing more.
  async function talk(): Promise<boolean> {
    if (!connected) await bridge.invoke("auto_connect");
    apply(await request({ op: "session" }), false);
    if (deps.now() >= nextReadyAt) {
      nextReadyAt = deps.now() + READY_INTERVAL_MS;
      await request(readiness());
    }
    if (deps.now() >= nextSyncAt) {
      nextSyncAt = deps.now() + SYNC_INTERVAL_MS;
      if (await bridge.invoke("sync_ui")) {
        handingOff = true;
        screen.setApplicationInert(true);
        try {
          await bridge.invoke("handoff", { draft: { instance } });
        } catch (error) {
          handingOff = false;
          throw error;
        }
        deps.reload();
        return false;
      }
    }
    return true;
  }

  async function tick(): Promise<void> {
    if (bridge.present() && !busy) {
      busy = true;
      let goOn = true;
      try {
        goOn = await talk();
      } catch (error) {
        fail(error);
      }
      busy = false;
      if (!goOn) return;
    }
    deps.setTimeout(() => void tick(), failures > 0 ? RETRY_DELAY_MS : POLL_DELAY_MS);
  }

  function send(action: Action): void {
    const current = model.state;
    if (!connected || handingOff || current === null) return;
    sequence += 1;
    const event = { ...action, instance, sequence, context: current.context };
    deps.actions?.sent();
    chain = chain.then(async () => {
      try {
        if (!connected || handingOff) return;
        busy = true;
        try {
          apply(await request({ op: "session", event }), true);
        } catch (error) {
          fail(error);
        } finally {
          busy = false;
        }
      } finally {
        deps.actions?.settled();
      }
    });
  }

  return {
    get instance() {
      return instance;
    },
    get state() {
      return model.state;
    },
    get connected() {
      return connected;
    },
    async start() {
      instance = deps.randomUUID();
      screen.setApplicationInert(true);
      if (!bridge.present()) {
        screen.setNotice(NO_BRIDGE_NOTICE);
        return;
      }
      try {
        await bridge.invoke("resume");
      } catch (error) {
        // The loop still starts: without it the page could never reconnect.
        fail(error);
      }
      void tick();
    },
    send,
    idle() {
      return chain;
    },
  };
}
