import { describe, expect, it } from "vitest";
import type { ScreenRecord } from "../data/content";
import { InputMapping } from "./input";
import type { ControllerState, PadLike } from "./pads";
import { FakeBridge, menuState, pad } from "./testing";
import type { Action, EditorState, SessionState } from "./types";

const EDITOR: EditorState = { field: 0, text: "abc", start: 1, end: 2, revision: "e7", key: 0, keys: [] };

describe("input mode", () => {
  it("tells of each change once: keys, pointer presses", () => {
    const changes: string[] = [];
    const m = mapping({ modeChanged: (mode) => changes.push(mode) });
    m.input.onKeyDown(key("ArrowDown"));
    m.input.onPointerDown();
    m.input.onPointerDown();
    m.input.onKeyDown(key("KeyX"));
    expect(changes).toEqual(["mouse", "keyboard"]);
  });
});

// An input mapping over a state the test sets, recording what it sends.
function mapping(
  options: {
    state?: SessionState | null;
    screens?: Record<string, ScreenRecord>;
    modeChanged?: (mode: string) => void;
  } = {},
) {
  const sent: Action[] = [];
  const warnings: unknown[] = [];
  const bridge = new FakeBridge(() => 0);
  const world = {
    state: options.state === undefined ? menuState() : options.state,
    now: 0,
    focused: true,
    pads: [] as (PadLike | null)[],
  };
  const input = new InputMapping({
    send: (action) => sent.push(action),
    state: () => world.state,
    screenForPage: (page) => options.screens?.[page] ?? null,
    bridge,
    monotonic: () => world.now,
    setTimeout: () => 0,
    documentFocused: () => world.focused,
    documentHidden: () => false,
    gamepads: () => world.pads,
    warn: (_message, error) => warnings.push(error),
    ...(options.modeChanged ? { modeChanged: options.modeChanged } : {}),
  });
  return { input, sent, warnings, bridge, world };
}

function key(code: string, fields: { repeat?: boolean; target?: unknown; key?: string } = {}) {
  const event = {
    code,
    key: fields.key ?? code,
    repeat: fields.repeat ?? false,
    target: fields.target ?? { tagName: "BODY" },
    cancelled: false,
    preventDefault() {
      event.cancelled = true;
    },
  };
  return event;
}

describe("keyboard", () => {
  it("repeats held directions with the key's own flag and sends other keys once per press", () => {
    const m = mapping();
    const presses = [key("ArrowDown"), key("ArrowDown", { repeat: true }), key("KeyX"), key("KeyX", { repeat: true })];
    for (const press of presses) m.input.onKeyDown(press);
    expect(m.sent).toEqual([
      { action: "down", repeat: false },
      { action: "down", repeat: true },
      { action: "confirm", repeat: false },
    ]);
    expect(presses.map((press) => press.cancelled)).toEqual([true, true, true, true]);
  });

  it("leaves unmapped keys and text fields alone but takes Escape and Enter from the edit field", () => {
    const m = mapping({ state: menuState({ editor: EDITOR }) });
    m.input.mode = "mouse";
    const field = { tagName: "TEXTAREA", id: "edit-value" };
    const other = { tagName: "INPUT", type: "text", id: "search" };
    const events = [
      key("KeyA"),
      key("KeyX", { target: other }),
      key("ArrowLeft", { target: field }),
      key("KeyZ", { target: field, key: "z" }),
      key("Escape", { target: field, repeat: true }),
      key("NumpadEnter", { target: field, key: "Enter" }),
      key("Enter", { target: other }),
    ];
    for (const event of events) m.input.onKeyDown(event);
    expect(m.sent).toEqual([{ action: "back" }, { action: "finish" }]);
    expect(events.map((event) => event.cancelled)).toEqual([false, false, false, false, true, true, false]);
    expect(m.input.mode).toBe("keyboard");
  });

  it.each<[string, Partial<SessionState>, string]>([
    ["the room of a host with a history", { page: "room", history_page: "history" }, "history"],
    ["the room of an older host", { page: "room" }, "next-tab"],
    ["another page of that host", { page: "catalog/weapons-0", history_page: "history" }, "next-tab"],
  ])("sends E (R1) on %s as %s", (_name, fields, action) => {
    const m = mapping({ state: menuState(fields) });
    m.input.onKeyDown(key("KeyE"));
    expect(m.sent).toEqual([{ action, repeat: false }]);
  });

  it("keeps Enter and Space from clicking the focused row while no editor is open", () => {
    const m = mapping();
    const row = { tagName: "BUTTON" };
    const events = [key("Enter", { target: row }), key("NumpadEnter", { target: row }), key("Space", { target: row })];
    for (const event of events) m.input.onKeyDown(event);
    expect(m.sent).toEqual([]);
    expect(events.map((event) => event.cancelled)).toEqual([true, true, true]);
  });
});

describe("edit field", () => {
  it.each([
    ["insertText", "q", { action: "insert", text: "q" }],
    ["insertReplacementText", "word", { action: "insert", text: "word" }],
    ["deleteByCut", null, { action: "insert", text: "" }],
    ["insertText", null, { action: "insert", text: "" }],
    ["deleteContentBackward", null, { action: "erase_back" }],
    ["deleteContentForward", null, { action: "erase_forward" }],
    ["insertLineBreak", null, null],
    ["historyUndo", null, null],
  ])("before-input %s sends %j and never edits the field", (inputType, data, action) => {
    for (const editor of [EDITOR, null]) {
      const m = mapping({ state: menuState({ editor }) });
      let cancelled = false;
      m.input.onBeforeInput({ inputType, data, preventDefault: () => (cancelled = true) });
      expect(cancelled).toBe(true);
      expect(m.sent).toEqual(editor && action ? [action] : []);
    }
  });

  it("sends a paste as one insert of the clipboard's plain text", () => {
    const m = mapping({ state: menuState({ editor: EDITOR }) });
    let cancelled = 0;
    const clip = { getData: (type: string) => (type === "text/plain" ? "long pasted text" : "<b>x</b>") };
    m.input.onPaste({ clipboardData: clip, preventDefault: () => (cancelled += 1) });
    m.input.onPaste({ clipboardData: null, preventDefault: () => (cancelled += 1) });
    expect(m.sent).toEqual([
      { action: "insert", text: "long pasted text" },
      { action: "insert", text: "" },
    ]);
    expect(cancelled).toBe(2);
  });

  it.each([
    [{ selectionStart: 1, selectionEnd: 2 }, EDITOR, []],
    [{ selectionStart: 3, selectionEnd: 3 }, EDITOR, [{ action: "caret", start: 3, end: 3, edit_revision: "e7" }]],
    [{ selectionStart: 1, selectionEnd: 3 }, EDITOR, [{ action: "caret", start: 1, end: 3, edit_revision: "e7" }]],
    [
      { selectionStart: null, selectionEnd: null },
      EDITOR,
      [{ action: "caret", start: 0, end: 0, edit_revision: "e7" }],
    ],
    [null, EDITOR, []],
    [{ selectionStart: 3, selectionEnd: 3 }, null, []],
  ])("caret sync of %j", (field, editor, sent) => {
    const m = mapping({ state: menuState({ editor }) });
    m.input.onSelectionChange(field);
    expect(m.sent).toEqual(sent);
  });
});

describe("pad poll", () => {
  function scripted(answers: Record<string, ControllerState | null | "reject">) {
    const m = mapping();
    m.bridge.handlers.controller_state = (args) => {
      const answer = answers[args.mode as string];
      if (answer === undefined || answer === "reject") throw `${String(args.mode)} unavailable`;
      return answer;
    };
    const modes = () => m.bridge.calls.map((call) => call.args.mode);
    return { ...m, modes };
  }
  const web: ControllerState = { backend: "web", connected: false, buttons: [] };

  it("never asks for auto again after it rejected once, and reads web pads", async () => {
    const m = scripted({ auto: "reject", xinput: web });
    m.world.pads = [pad("standard", [0])];
    await m.input.pollPads();
    await m.input.pollPads();
    expect(m.modes()).toEqual(["auto", "xinput", "xinput"]);
    expect(m.sent).toEqual([{ action: "confirm", repeat: false }]);
    expect(m.input.mode).toBe("controller");
  });

  it("falls back to dinput when xinput names a backend that sees no pad", async () => {
    const m = scripted({
      auto: null,
      xinput: { backend: "xinput", connected: false, buttons: [] },
      dinput: { backend: "dinput", connected: true, buttons: ["up", "turbo", "up"] },
    });
    await m.input.pollPads();
    expect(m.modes()).toEqual(["auto", "xinput", "dinput"]);
    expect(m.sent).toEqual([
      { action: "up", repeat: false },
      { action: "turbo", repeat: false },
    ]);
    expect(m.input.mode).toBe("dinput");
  });

  it.each([
    ["native with buttons", { backend: "native", buttons: ["confirm"] }, "controller", 1],
    ["native without buttons", { backend: "native", buttons: [] }, "mouse", 0],
    ["named backend", { backend: "xinput", connected: true, buttons: ["back"] }, "xinput", 1],
  ])("auto answering %s sets the mode", async (_name, answer, mode, count) => {
    const m = scripted({ auto: answer });
    m.input.mode = "mouse";
    m.world.pads = [pad("standard", [1])];
    await m.input.pollPads();
    expect(m.modes()).toEqual(["auto"]);
    expect([m.input.mode, m.sent.length]).toEqual([mode, count]);
  });

  it("warns and keeps the held set when xinput rejects", async () => {
    const m = scripted({ auto: "reject", xinput: web });
    m.world.pads = [pad("standard", [12])];
    await m.input.pollPads();
    m.bridge.handlers.controller_state = () => {
      throw "Controller read failed";
    };
    m.world.now = 1_000;
    await m.input.pollPads();
    expect(m.warnings).toEqual(["Controller read failed"]);
    m.bridge.handlers.controller_state = () => web;
    m.world.now = 1_010;
    await m.input.pollPads();
    // Still held from the first poll: the next send is a repeat, not a new press.
    expect(m.sent).toEqual([
      { action: "up", repeat: false },
      { action: "up", repeat: true },
    ]);
  });

  it("reads only web pads without the bridge", async () => {
    const m = scripted({});
    m.bridge.isPresent = false;
    m.world.pads = [pad("", [0])];
    await m.input.pollPads();
    expect(m.bridge.calls).toEqual([]);
    // Button 0 of a non-standard pad is the erase button, "details" while no editor is open.
    expect(m.sent).toEqual([{ action: "details", repeat: false }]);
  });
});
