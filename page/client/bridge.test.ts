import { afterEach, describe, expect, it, vi } from "vitest";

type Reply = (message: string) => Promise<unknown>;

// Loads the bridge module afresh into a window whose message handler answers with `reply`.
async function load(reply?: Reply) {
  const sent: string[] = [];
  const win: Record<string, unknown> = {};
  if (reply) {
    win.webkit = {
      messageHandlers: {
        bridge: {
          postMessage: (message: string) => {
            sent.push(message);
            return reply(message);
          },
        },
      },
    };
  }
  vi.stubGlobal("window", win);
  vi.resetModules();
  const module = await import("./bridge");
  const dispatch = (name: string, payload: unknown) =>
    (win.__vanteloBridge as { dispatch(name: string, payload: unknown): void }).dispatch(name, payload);
  return { module, sent, dispatch };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("commands", () => {
  it("sends one JSON text of cmd and args and parses the JSON text it gets back", async () => {
    const { module, sent } = await load(async () => '{"backend":"web","buttons":[]}');
    expect(module.present()).toBe(true);
    await expect(module.invoke("controller_state", { mode: "auto" })).resolves.toEqual({ backend: "web", buttons: [] });
    await expect(module.invoke("resume")).resolves.toEqual({ backend: "web", buttons: [] });
    expect(sent).toEqual(['{"cmd":"controller_state","args":{"mode":"auto"}}', '{"cmd":"resume","args":{}}']);
  });

  it.each<[string, Reply, string]>([
    [
      "a native error as its plain text",
      async () => Promise.reject(new Error("[-18] Connection refused")),
      "[-18] Connection refused",
    ],
    ["a string rejection unchanged", async () => Promise.reject("Connection lock failed"), "Connection lock failed"],
    ["a reply that is not JSON text", async () => "{oops", "Unreadable reply to request."],
    ["a reply that is not a string", async () => 42, "Unexpected reply to request."],
  ])("rejects with %s", async (_name, reply, text) => {
    const { module } = await load(reply);
    await expect(module.invoke("request", { value: { op: "session" } })).rejects.toBe(text);
  });

  it("is absent without the message handler and rejects commands", async () => {
    const { module } = await load();
    expect(module.present()).toBe(false);
    await expect(module.invoke("resume")).rejects.toBeTypeOf("string");
  });
});

describe("events", () => {
  it("delivers to every listener of the event until it unlistens, even when one throws", async () => {
    const { module, dispatch } = await load(async () => "null");
    const seen: unknown[] = [];
    const stopFailing = module.listen("update-progress", () => {
      throw new Error("bar failed");
    });
    const stop = module.listen("update-progress", (payload) => seen.push(payload));
    module.listen("other", (payload) => seen.push(["other", payload]));
    expect(() => dispatch("update-progress", { phase: "idle" })).toThrow("bar failed");
    stop();
    stopFailing();
    dispatch("update-progress", { phase: "downloading" });
    dispatch("unknown", 1);
    expect(seen).toEqual([{ phase: "idle" }]);
  });
});
