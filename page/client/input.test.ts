import { describe, expect, it } from "vitest";
import {
  type ControllerState,
  InputMapping,
  keyAction,
  keyCap,
  keyFor,
  type PadLike,
  PadRepeat,
  webPadInputs,
  wheelAction,
} from "./input";
import { forms } from "../data/builtin-content";
import { FakeBridge, menuState } from "./testing";
import type { ScreenRecord } from "../data/content";
import { testScreen } from "../data/testing";
import type { Action, EditorState, SessionState } from "./types";

const EDITOR: EditorState = { field: 0, text: "abc", start: 1, end: 2, revision: "e7", key: 0, keys: [] };

describe("key tables", () => {
  it.each([
    // [code, editor open, action]
    ["KeyZ", false, "details"],
    ["KeyZ", true, "erase_back"],
    ["KeyV", false, null],
    ["KeyV", true, "space"],
    ["Space", false, null],
    ["Space", true, "shift"],
    ["Enter", false, null],
    ["Enter", true, "finish"],
    ["Escape", false, "back"],
    ["Escape", true, "back"],
    ["ArrowUp", true, "up"],
    ["ArrowDown", false, "down"],
    ["ArrowLeft", false, "left"],
    ["ArrowRight", true, "right"],
    ["KeyX", true, "confirm"],
    ["KeyC", false, "back"],
    ["KeyQ", false, "previous-tab"],
    ["KeyE", true, "next-tab"],
    ["KeyA", false, null],
    ["toString", false, null],
  ])("%s with the editor %s gives %s", (code, editorOpen, action) => {
    expect(keyAction(code, editorOpen)).toBe(action);
  });

  // The key hints name the first key of the tables that sends the action, as its cap reads.
  it.each([
    ["back", true, "Esc"],
    ["space", true, "V"],
    ["erase_back", true, "Z"],
    ["shift", true, "Space"],
    ["finish", true, "Enter"],
    ["details", false, "Z"],
    ["back", false, "Esc"],
    ["confirm", false, "X"],
    ["previous-tab", false, "Q"],
    ["next-tab", true, "E"],
    ["up", false, "↑"],
    ["shift", false, null],
    ["erase_back", false, null],
  ])("the hint for %s with the editor %s is %s", (action, editorOpen, cap) => {
    const code = keyFor(action, editorOpen);
    expect(code === null ? null : keyCap(code)).toBe(cap);
    if (code !== null) expect(keyAction(code, editorOpen)).toBe(action);
  });
});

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

  it.each([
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

describe("wheel", () => {
  const screen = (layout: string, rows: number, visible: number): ScreenRecord =>
    testScreen({ layout, visible, rows: Array.from({ length: rows }, () => ({})) });
  const screens = {
    "catalog/weapons-0": screen("weapons", 37, 20),
    "catalog/maps-3": screen("maps", 12, 7),
    "catalog/rules": screen("rules", 5, 7),
    "catalog/common-readonly": screen("common", 21, 9),
  };
  const frame = { selected: 2, scroll: 0 };
  const entries = (count: number) => Array.from({ length: count }, () => ({ rule: 0, map: 1, vossel: false }));
  const historyRow = (number: number) => ({
    number,
    time: "2027-01-03T12:00:00Z",
    user: "yrn",
    console: null,
    result: "applied",
    error: null,
    restored_from: null,
    changes: [],
    first: false,
  });
  const historyOf = (count: number) => ({ entries: Array.from({ length: count }, (_, i) => historyRow(count - i)) });
  const entryOf = (lines: number) => ({
    ...historyRow(1),
    lines: Array.from({ length: lines }, () => ({ label: "x", value: "y", before: null, changed: false })),
  });

  it.each<[string, Partial<SessionState> | null, number, Action | null]>([
    ["common, at the limit", { page: "common", scroll: 12 }, 1, { action: "scroll", index: 12 }],
    ["common, up", { page: "common", scroll: 12 }, -3, { action: "scroll", index: 11 }],
    ["common, at the top", { page: "common", scroll: 0 }, -1, { action: "scroll", index: 0 }],
    ["weapons move by 5 up to 20", { page: "catalog/weapons-0", scroll: 15 }, 120, { action: "scroll", index: 20 }],
    ["weapons at the limit", { page: "catalog/weapons-0", scroll: 20 }, 1, { action: "scroll", index: 20 }],
    ["maps list", { page: "catalog/maps-3", scroll: 4 }, 1, { action: "scroll", index: 5 }],
    ["maps list at its limit", { page: "catalog/maps-3", scroll: 5 }, 1, { action: "scroll", index: 5 }],
    ["short list", { page: "catalog/rules", scroll: 0 }, 1, null],
    ["maps picker down", { page: "catalog/maps-3", rotation_frame: frame }, 1, { action: "down" }],
    ["rules picker up", { page: "catalog/rules", rotation_frame: frame }, -1, { action: "up" }],
    ["rotation of 15", { page: "rotation", scroll: 7, rotation: entries(15) }, 1, { action: "scroll", index: 8 }],
    [
      "rotation of 15 at its limit",
      { page: "rotation", scroll: 8, rotation: entries(15) },
      1,
      { action: "scroll", index: 8 },
    ],
    ["rotation of 9", { page: "rotation", scroll: 2, rotation: entries(9) }, 1, { action: "scroll", index: 3 }],
    ["rotation of 6", { page: "rotation", scroll: 0, rotation: entries(6) }, 1, null],
    ["room", { page: "room" }, 1, null],
    ["history of 12", { page: "history", scroll: 3, history: historyOf(12) }, 1, { action: "scroll", index: 4 }],
    [
      "history of 12 at its limit",
      { page: "history", scroll: 4, history: historyOf(12) },
      1,
      { action: "scroll", index: 4 },
    ],
    ["history that fits", { page: "history", history: historyOf(forms.history.visible) }, 1, null],
    ["an old host's history", { page: "history" }, 1, null],
    [
      "an entry's settings",
      { page: "history-entry", scroll: 0, history_entry: entryOf(30) },
      1,
      { action: "scroll", index: 1 },
    ],
    ["no delta", { page: "common", scroll: 3 }, 0, null],
    ["editor open", { page: "common", editor: EDITOR }, 1, null],
    ["details shown", { page: "common", details: 0 }, 1, null],
    ["details null", { page: "common", details: null }, 1, { action: "scroll", index: 1 }],
    ["no state", null, 1, null],
  ])("%s", (_name, fields, deltaY, action) => {
    const state = fields === null ? null : menuState({ scroll: 0, ...fields });
    const result = wheelAction(state, (page) => screens[page as keyof typeof screens] ?? null, deltaY);
    expect(result?.action ?? null).toEqual(action);
  });
});

// Drives the pad repeat at a fixed poll period and records when each action was sent.
function holdPattern(period: number, until: number, inputsAt: (t: number) => string[], editorOpen = false) {
  const pad = new PadRepeat();
  const sent: [number, string, boolean][] = [];
  for (let t = 0; t <= until; t += period) {
    pad.process(inputsAt(t), t, true, editorOpen, (name, repeat) => sent.push([t, name, repeat]));
  }
  return sent;
}

describe("pad repeat", () => {
  it("repeats a held direction at 400 ms and then every 110 ms, at the first poll after each deadline", () => {
    expect(holdPattern(10, 700, () => ["down"])).toEqual([
      [0, "down", false],
      [400, "down", true],
      [510, "down", true],
      [620, "down", true],
    ]);
    expect(holdPattern(35, 700, () => ["down"]).map(([t]) => t)).toEqual([0, 420, 560, 700]);
  });

  it("lets a new press push the next direction repeat back to 400 ms and acts once for held buttons", () => {
    const sent = holdPattern(10, 1_000, (t) => (t >= 450 ? ["down", "confirm"] : ["down"]));
    expect(sent).toEqual([
      [0, "down", false],
      [400, "down", true],
      [450, "confirm", false],
      [850, "down", true],
      [960, "down", true],
    ]);
  });

  it("repeats at most one held direction per poll", () => {
    const sent = holdPattern(10, 520, () => ["up", "left"]);
    expect(sent).toEqual([
      [0, "up", false],
      [0, "left", false],
      [400, "up", true],
      [510, "up", true],
    ]);
  });

  it.each([
    ["erase_back", false, ["details"]],
    ["erase_back", true, ["erase_back"]],
    ["space", false, []],
    ["shift", false, []],
    ["finish", false, []],
    ["finish", true, ["finish"]],
    ["turbo", false, ["turbo"]],
  ])("%s with the editor %s sends %j", (input, editorOpen, names) => {
    expect(holdPattern(10, 30, () => [input], editorOpen).map(([, name]) => name)).toEqual(names);
  });

  it("takes inputs held while unfocused into the held set without acting", () => {
    const pad = new PadRepeat();
    const sent: [string, boolean][] = [];
    const record = (name: string, repeat: boolean) => sent.push([name, repeat]);
    pad.process(["confirm", "down"], 0, false, false, record);
    pad.process(["confirm", "down"], 100, true, false, record);
    pad.process(["confirm", "down"], 150, true, false, record);
    // The held direction goes on repeating; the held button never acts.
    expect(sent).toEqual([["down", true]]);
  });
});

const pad = (mapping: string, buttons: number[], axes: number[] = [0, 0]): PadLike => ({
  connected: true,
  mapping,
  axes,
  buttons: Array.from({ length: 17 }, (_, index) => ({ pressed: buttons.includes(index) })),
});

describe("web pads", () => {
  it.each<[string, PadLike[], boolean, string[]]>([
    ["standard face buttons", [pad("standard", [0, 1, 2])], false, ["confirm", "back", "erase_back"]],
    ["other face buttons", [pad("", [0, 1, 2])], false, ["confirm", "back", "erase_back"]],
    ["other confirm is button 1", [pad("", [1])], false, ["confirm"]],
    ["other back is button 2", [pad("", [2])], false, ["back"]],
    ["d-pad and shoulders", [pad("standard", [12, 15, 4, 5])], false, ["up", "right", "previous-tab", "next-tab"]],
    ["stick past the threshold", [pad("standard", [], [-0.61, 0.7])], false, ["down", "left"]],
    ["stick at the threshold", [pad("standard", [], [0.6, -0.6])], false, []],
    ["editor buttons closed", [pad("standard", [3, 8, 9])], false, []],
    ["editor buttons open", [pad("standard", [3, 8, 9])], true, ["space", "shift", "finish"]],
    ["union in table order", [pad("standard", [5]), pad("", [1, 13])], false, ["down", "confirm", "next-tab"]],
    ["disconnected pad", [{ ...pad("standard", [0]), connected: false }], false, []],
  ])("%s", (_name, pads, editorOpen, inputs) => {
    expect(webPadInputs([null, ...pads], editorOpen)).toEqual(inputs);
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
