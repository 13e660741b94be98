import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createRenderStore } from "./render-hooks";
import { createSessionClient, NO_BRIDGE_NOTICE, PAGE_VERSION, RECONNECTING_TITLE } from "./session";
import { createStateModel } from "./state";
import { FakeBridge, RecordingScreen, sessionResponse } from "./testing";
import type { SessionState } from "./types";

const START = 1_700_000_000_000;
const INSTANCE = "7f0c5a52-3d1e-4b8e-9a51-0c7d2b6e4f10";
const REQUEST_LIMIT = 8_190;

// A host whose session state changes with every event it receives, like the real one: each
// event bumps the revision and the context.
function harness() {
  vi.setSystemTime(START);
  const bridge = new FakeBridge();
  const screen = new RecordingScreen();
  const model = createStateModel({ screen, hooks: createRenderStore(() => null), now: () => Date.now() });
  let revision = 1;
  const host: { menu: Partial<SessionState>; running: boolean } = { menu: {}, running: true };
  const respond = () => sessionResponse({ revision, context: `c${revision}`, ...host.menu }, { running: host.running });
  bridge.handlers = {
    resume: () => null,
    auto_connect: () => null,
    sync_ui: () => false,
    handoff: () => null,
    request: (args) => {
      const value = args.value as Record<string, unknown>;
      if (JSON.stringify(value).length > REQUEST_LIMIT) throw "Request is too large";
      if (value.op === "ui_ready") return null;
      if (value.event !== undefined) revision += 1;
      return respond();
    },
  };
  const reload = vi.fn();
  // What the action observer heard, with the revision last rendered at that moment.
  const observed: [string, unknown][] = [];
  // What the alerts heard: each applied answer, a poll's or an own event's, and each failure.
  const heard: [string, unknown][] = [];
  const rendered = () => screen.log.filter((entry) => entry[0] === "render").at(-1)?.[1] ?? null;
  const client = createSessionClient({
    bridge,
    screen,
    model,
    now: () => Date.now(),
    setTimeout: (run, ms) => setTimeout(run, ms),
    reload,
    randomUUID: () => INSTANCE,
    inputMode: () => "controller",
    windowSize: () => ({ width: 1600, height: 900 }),
    layoutReport: () => null,
    actions: {
      sent: () => observed.push(["sent", rendered()]),
      settled: () => observed.push(["settled", rendered()]),
    },
    alerts: {
      applied: (response, own) => heard.push([own ? "own" : "poll", response.menu.revision]),
      failed: () => heard.push(["failed", null]),
    },
  });
  const events = () =>
    bridge.requests("event").map((call) => (call.args.value as { event: Record<string, unknown> }).event);
  return { bridge, screen, client, host, reload, events, observed, heard, send: client.send };
}

const elapsed = (at: number) => at - START;

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("start-up and poll cadence", () => {
  it("resumes first, then polls every 100 ms with a readiness report every 15 s and a sync check every 30 s", async () => {
    const h = harness();
    await h.client.start();
    await vi.advanceTimersByTimeAsync(61_000);

    expect(h.bridge.calls.slice(0, 5).map((call) => call.cmd)).toEqual([
      "resume",
      "auto_connect",
      "request",
      "request",
      "sync_ui",
    ]);
    expect(h.bridge.named("auto_connect")).toHaveLength(1);
    expect(h.bridge.requests("ui_ready").map((call) => elapsed(call.at))).toEqual([0, 15_000, 30_000, 45_000, 60_000]);
    expect(h.bridge.named("sync_ui").map((call) => elapsed(call.at))).toEqual([0, 30_000, 60_000]);
    const polls = h.bridge.requests("session").map((call) => elapsed(call.at));
    expect(polls.slice(0, 4)).toEqual([0, 100, 200, 300]);
    expect(polls).toHaveLength(611);

    expect(h.bridge.requests("ui_ready")[0]!.args.value).toEqual({
      op: "ui_ready",
      version: PAGE_VERSION,
      instance: INSTANCE,
      page: "room",
      input_mode: "controller",
      width: 1600,
      height: 900,
      layout: null,
    });
    expect(h.screen.inert).toBe(false);
    expect(h.screen.title).toBe("yrn · host running");
    expect(h.client.instance).toBe(INSTANCE);
  });

  it("reports a page it does not know as the host named it", async () => {
    const h = harness();
    // A newer host's page: a name outside the page's own, as the wire may carry it.
    h.host.menu = { page: "lobby-chat" } as unknown as Partial<SessionState>;
    await h.client.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.bridge.requests("ui_ready")[0]!.args.value).toMatchObject({ op: "ui_ready", page: "lobby-chat" });
    expect(h.client.state?.page).toEqual({ unknown: "lobby-chat" });
  });

  it("makes the application inert and polls nothing until resume has completed", async () => {
    const h = harness();
    let release: (value: null) => void = () => {};
    h.bridge.handlers.resume = () => new Promise<null>((resolve) => (release = resolve));
    const started = h.client.start();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(h.screen.inert).toBe(true);
    expect(h.bridge.calls.map((call) => call.cmd)).toEqual(["resume"]);
    release(null);
    await started;
    await vi.advanceTimersByTimeAsync(0);
    expect(h.bridge.calls.map((call) => call.cmd).slice(1, 3)).toEqual(["auto_connect", "request"]);
    expect(h.screen.inert).toBe(false);
  });

  it("without the bridge shows the notice and neither polls nor sends", async () => {
    const h = harness();
    h.bridge.isPresent = false;
    await h.client.start();
    h.send({ action: "down", repeat: false });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(h.bridge.calls).toEqual([]);
    expect(h.screen.notice).toBe(NO_BRIDGE_NOTICE);
    expect(h.screen.inert).toBe(true);
  });

  it("still starts polling when resume rejects, reconnecting first", async () => {
    const h = harness();
    h.bridge.handlers.resume = () => {
      throw "Draft lock failed";
    };
    await h.client.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.bridge.calls.map((call) => call.cmd).slice(0, 3)).toEqual(["resume", "auto_connect", "request"]);
    expect(h.screen.inert).toBe(false);
  });
});

describe("failure and reconnect", () => {
  it("retries every 2 s while auto_connect fails and returns to 100 ms on success", async () => {
    const h = harness();
    let failing = true;
    h.bridge.handlers.auto_connect = () => {
      if (failing) throw "[-18] Connection refused";
    };
    await h.client.start();
    await vi.advanceTimersByTimeAsync(5_000);

    expect(h.bridge.named("auto_connect").map((call) => elapsed(call.at))).toEqual([0, 2_000, 4_000]);
    expect(h.bridge.requests("session")).toEqual([]);
    expect(h.screen.title).toBe(RECONNECTING_TITLE);
    expect(h.screen.notice).toBe("[-18] Connection refused");
    expect(h.screen.inert).toBe(true);

    failing = false;
    await vi.advanceTimersByTimeAsync(1_300);
    expect(h.bridge.named("auto_connect").map((call) => elapsed(call.at))).toEqual([0, 2_000, 4_000, 6_000]);
    expect(h.bridge.requests("session").map((call) => elapsed(call.at))).toEqual([6_000, 6_100, 6_200, 6_300]);
    expect(h.screen.notice).toBeNull();
    expect(h.screen.inert).toBe(false);
    expect(h.screen.title).toBe("yrn · host running");
  });

  it.each([
    // A due report waits for the next tick whose poll succeeds; a failed one is not repeated.
    ["a rejected poll", "session", "Connection closed", [0, 17_000]],
    ["a rejected readiness report", "ui_ready", "Reply timed out", [0, 15_000]],
  ])("treats %s as a lost connection", async (_name, op, text, reports) => {
    const h = harness();
    const request = h.bridge.handlers.request!;
    let fail = false;
    h.bridge.handlers.request = (args) => {
      if (fail && (args.value as { op: string }).op === op) {
        fail = false;
        throw text;
      }
      return request(args);
    };
    await h.client.start();
    await vi.advanceTimersByTimeAsync(14_950);
    fail = true;
    await vi.advanceTimersByTimeAsync(100);
    expect(h.screen.notice).toBe(text);
    expect(h.screen.title).toBe(RECONNECTING_TITLE);
    await vi.advanceTimersByTimeAsync(2_100);
    const after = h.bridge.calls.filter((call) => elapsed(call.at) > 15_000);
    expect([after[0]!.cmd, elapsed(after[0]!.at)]).toEqual(["auto_connect", 17_000]);
    expect(h.bridge.requests("ui_ready").map((call) => elapsed(call.at))).toEqual(reports);
  });

  it("counts a response without host as a failure", async () => {
    const h = harness();
    h.bridge.handlers.request = () => ({ menu: {} });
    await h.client.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.screen.title).toBe(RECONNECTING_TITLE);
    expect(h.screen.notice).toBe("The host sent an incomplete session response.");
    expect(h.screen.renders()).toEqual([]);
  });
});

describe("events", () => {
  it("sends actions in order with consecutive sequence numbers and the context they were raised on", async () => {
    const h = harness();
    await h.client.start();
    await vi.advanceTimersByTimeAsync(0);
    // Hold the first answer so that the later actions wait in the chain.
    const request = h.bridge.handlers.request!;
    let release: () => void = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    h.bridge.handlers.request = async (args) => {
      if ((args.value as { event?: unknown }).event !== undefined) await gate;
      return request(args);
    };
    h.send({ action: "down", repeat: false });
    h.send({ action: "confirm", repeat: false, sequence: 99, context: "forged" });
    h.send({ action: "select", index: 4 });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.events()).toHaveLength(1);
    release();
    await h.client.idle();
    h.send({ action: "back", repeat: true });
    await h.client.idle();

    expect(h.events()).toEqual([
      { action: "down", repeat: false, instance: INSTANCE, sequence: 1, context: "c1" },
      { action: "confirm", repeat: false, instance: INSTANCE, sequence: 2, context: "c1" },
      { action: "select", index: 4, instance: INSTANCE, sequence: 3, context: "c1" },
      { action: "back", repeat: true, instance: INSTANCE, sequence: 4, context: "c4" },
    ]);
    expect(h.screen.renders()).toEqual([1, 2, 3, 4, 5]);
  });

  it("drops actions before the first state and while reconnecting without using a number", async () => {
    const h = harness();
    let failing = true;
    h.bridge.handlers.auto_connect = () => {
      if (failing) throw "No route to host";
    };
    await h.client.start();
    h.send({ action: "down", repeat: false });
    await vi.advanceTimersByTimeAsync(100);
    h.send({ action: "up", repeat: false });
    failing = false;
    await vi.advanceTimersByTimeAsync(2_000);
    h.send({ action: "left", repeat: false });
    await h.client.idle();
    expect(h.events().map((event) => [event.action, event.sequence])).toEqual([["left", 1]]);
  });

  it("reconnects after a rejected event and drops the events still waiting, leaving a gap", async () => {
    const h = harness();
    await h.client.start();
    await vi.advanceTimersByTimeAsync(0);
    const request = h.bridge.handlers.request!;
    h.bridge.handlers.request = (args) => {
      const event = (args.value as { event?: { action: string } }).event;
      if (event?.action === "confirm") throw "Unknown action";
      return request(args);
    };
    h.send({ action: "confirm", repeat: false });
    h.send({ action: "down", repeat: false });
    await h.client.idle();
    expect(h.screen.notice).toBe("Unknown action");
    expect(h.screen.title).toBe(RECONNECTING_TITLE);
    expect(h.client.connected).toBe(false);

    await vi.advanceTimersByTimeAsync(2_000);
    expect(h.bridge.named("auto_connect")).toHaveLength(2);
    h.send({ action: "up", repeat: false });
    await h.client.idle();
    expect(h.events().map((event) => [event.action, event.sequence])).toEqual([
      ["confirm", 1],
      ["up", 3],
    ]);
  });

  it("tells when each action leaves and when it has settled: its answer drawn, its failure or its drop", async () => {
    const h = harness();
    await h.client.start();
    await vi.advanceTimersByTimeAsync(0);
    h.send({ action: "down", repeat: false });
    await h.client.idle();
    // The answer (revision 2) is rendered before the action counts as settled.
    expect(h.observed).toEqual([
      ["sent", 1],
      ["settled", 2],
    ]);

    h.observed.length = 0;
    h.bridge.handlers.request = () => {
      throw "Unknown action";
    };
    h.send({ action: "confirm", repeat: false });
    h.send({ action: "down", repeat: false });
    await h.client.idle();
    expect(h.observed.map(([what]) => what)).toEqual(["sent", "sent", "settled", "settled"]);
    // Not connected: nothing leaves, nothing is waited for.
    h.send({ action: "up", repeat: false });
    expect(h.observed).toHaveLength(4);
  });

  it("lets the alerts hear each applied answer as a poll's or the page's own event's, and each failure", async () => {
    const h = harness();
    await h.client.start();
    await vi.advanceTimersByTimeAsync(0);
    h.send({ action: "down", repeat: false });
    await h.client.idle();
    h.bridge.handlers.request = () => ({ menu: {} });
    await vi.advanceTimersByTimeAsync(100);
    expect(h.heard).toEqual([
      ["poll", 1],
      ["own", 2],
      ["failed", null],
    ]);
  });

  it("rejects an over-long event like a lost connection", async () => {
    const h = harness();
    await h.client.start();
    await vi.advanceTimersByTimeAsync(0);
    h.send({ action: "insert", text: "x".repeat(9_000) });
    await h.client.idle();
    expect(h.screen.notice).toBe("Request is too large");
    expect(h.screen.title).toBe(RECONNECTING_TITLE);
    expect(h.screen.inert).toBe(true);
    const before = h.bridge.calls.length;
    await vi.advanceTimersByTimeAsync(2_000);
    expect(h.bridge.calls[before]!.cmd).toBe("auto_connect");
  });

  it("keeps the newest context without redrawing when the revision stays", async () => {
    const h = harness();
    await h.client.start();
    await vi.advanceTimersByTimeAsync(0);
    h.host.menu = { revision: 1, context: "fresh" };
    await vi.advanceTimersByTimeAsync(100);
    h.send({ action: "right", repeat: false });
    await h.client.idle();
    expect(h.events()[0]!.context).toBe("fresh");
    expect(h.screen.renders()).toEqual([1]);
  });
});

describe("UI sync and hand-off", () => {
  it("hands off only the instance id and reloads, scheduling nothing more", async () => {
    const h = harness();
    h.bridge.handlers.sync_ui = () => true;
    await h.client.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.bridge.named("handoff").map((call) => call.args)).toEqual([{ draft: { instance: INSTANCE } }]);
    expect(h.reload).toHaveBeenCalledTimes(1);
    expect(h.screen.inert).toBe(true);
    const count = h.bridge.calls.length;
    h.send({ action: "down", repeat: false });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(h.bridge.calls).toHaveLength(count);
  });

  it("stays in place after a failed hand-off and checks again 30 s later", async () => {
    const h = harness();
    let ready = true;
    h.bridge.handlers.sync_ui = () => ready;
    h.bridge.handlers.handoff = () => {
      ready = false;
      throw "Draft lock failed";
    };
    await h.client.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.reload).not.toHaveBeenCalled();
    expect(h.screen.notice).toBe("Draft lock failed");
    expect(h.screen.title).toBe(RECONNECTING_TITLE);
    await vi.advanceTimersByTimeAsync(31_000);
    expect(h.bridge.named("sync_ui").map((call) => elapsed(call.at))).toEqual([0, 30_000]);
    expect(h.reload).not.toHaveBeenCalled();
    expect(h.screen.inert).toBe(false);
  });
});
