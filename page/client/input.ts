// Input mapping: keys, pads, the wheel and the edit field become named session actions. The
// page never moves a selection itself; the host answers every action with the new state.
//
// The handlers take only the event fields they read, so that they can be driven without a DOM;
// bindInput() attaches them to the real document.
import { forms } from "../data/builtin-content";
import type { Bridge } from "./bridge";
import { isPicker } from "./picker";
import type { Action, ScreenLookup, SendAction, SessionState } from "./types";

export const PAD_POLL_VISIBLE_MS = 35;
export const PAD_POLL_HIDDEN_MS = 500;
export const FIRST_REPEAT_MS = 400;
export const NEXT_REPEAT_MS = 110;
export const STICK_THRESHOLD = 0.6;
export const EDIT_FIELD_ID = "edit-value";

const DIRECTIONS: ReadonlySet<string> = new Set(["up", "down", "left", "right"]);
const EDITOR_ONLY: ReadonlySet<string> = new Set(["space", "shift", "finish"]);
// Keys whose default is to click the focused button.
const ACTIVATION_KEYS: ReadonlySet<string> = new Set(["Enter", "NumpadEnter", "Space"]);

const EDITOR_KEYS: Readonly<Record<string, string>> = {
  KeyZ: "erase_back",
  KeyV: "space",
  Space: "shift",
  Enter: "finish",
  Escape: "back",
};

const MENU_KEYS: Readonly<Record<string, string>> = {
  KeyZ: "details",
  Escape: "back",
};

const COMMON_KEYS: Readonly<Record<string, string>> = {
  ArrowUp: "up",
  ArrowDown: "down",
  ArrowLeft: "left",
  ArrowRight: "right",
  KeyX: "confirm",
  KeyC: "back",
  KeyQ: "previous-tab",
  KeyE: "next-tab",
};

// On the room of a host that offers a history, R1 (E on the keyboard) opens it: the host's own
// action, which an older host ignores like any other it does not know.
export function menuAction(action: string, state: SessionState | null): string {
  const offered = state?.page === "room" && typeof state.history_page === "string" && state.history_page !== "";
  return action === "next-tab" && offered ? "history" : action;
}

// The action of a physical key code, or null when the key means nothing to the menu.
export function keyAction(code: string, editorOpen: boolean): string | null {
  const first = editorOpen ? EDITOR_KEYS : MENU_KEYS;
  return Object.hasOwn(first, code) ? first[code]! : Object.hasOwn(COMMON_KEYS, code) ? COMMON_KEYS[code]! : null;
}

// Every key code that means something, in table order.
export function keyCodes(editorOpen: boolean): string[] {
  return [...new Set([...Object.keys(editorOpen ? EDITOR_KEYS : MENU_KEYS), ...Object.keys(COMMON_KEYS)])];
}

// The first key code in table order that sends `action`, or null: what the screen's key hints
// show, so that they follow the tables above.
export function keyFor(action: string, editorOpen: boolean): string | null {
  return keyCodes(editorOpen).find((code) => keyAction(code, editorOpen) === action) ?? null;
}

const KEY_CAPS: Readonly<Record<string, string>> = {
  Escape: "Esc",
  Backspace: "⌫",
  ArrowUp: "↑",
  ArrowDown: "↓",
  ArrowLeft: "←",
  ArrowRight: "→",
};

// The text on a key cap for a key code: "KeyZ" is "Z", "Escape" "Esc".
export function keyCap(code: string): string {
  return KEY_CAPS[code] ?? (/^Key[A-Z]$/.test(code) ? code.slice(3) : code);
}

export interface PadButtonLike {
  readonly pressed: boolean;
}

export interface PadLike {
  readonly connected?: boolean;
  readonly mapping: string;
  readonly buttons: readonly PadButtonLike[];
  readonly axes: readonly number[];
}

type PadTest = (pad: PadLike, standard: boolean) => boolean;

const pressed = (pad: PadLike, index: number) => pad.buttons[index]?.pressed === true;
const button =
  (index: number): PadTest =>
  (pad) =>
    pressed(pad, index);
const layoutButton =
  (standard: number, other: number): PadTest =>
  (pad, isStandard) =>
    pressed(pad, isStandard ? standard : other);
const axisBelow = (axis: number): boolean => axis < -STICK_THRESHOLD;
const axisAbove = (axis: number): boolean => axis > STICK_THRESHOLD;

// In the order the inputs are collected and processed.
const WEB_PAD_TABLE: ReadonlyArray<readonly [string, PadTest, boolean]> = [
  ["up", (pad) => pressed(pad, 12) || axisBelow(pad.axes[1] ?? 0), false],
  ["down", (pad) => pressed(pad, 13) || axisAbove(pad.axes[1] ?? 0), false],
  ["left", (pad) => pressed(pad, 14) || axisBelow(pad.axes[0] ?? 0), false],
  ["right", (pad) => pressed(pad, 15) || axisAbove(pad.axes[0] ?? 0), false],
  ["confirm", layoutButton(0, 1), false],
  ["back", layoutButton(1, 2), false],
  ["erase_back", layoutButton(2, 0), false],
  ["previous-tab", button(4), false],
  ["next-tab", button(5), false],
  ["space", button(3), true],
  ["shift", button(8), true],
  ["finish", button(9), true],
];

// The inputs now down on any connected web pad, in table order.
export function webPadInputs(pads: readonly (PadLike | null)[], editorOpen: boolean): string[] {
  const live = pads.filter((pad): pad is PadLike => pad !== null && pad.connected !== false);
  const inputs: string[] = [];
  for (const [name, test, editorOnly] of WEB_PAD_TABLE) {
    if (editorOnly && !editorOpen) continue;
    if (live.some((pad) => test(pad, pad.mapping === "standard"))) inputs.push(name);
  }
  return inputs;
}

// Held pad inputs and the one repeat deadline that all of them share.
export class PadRepeat {
  private held = new Set<string>();
  private deadline = 0;

  process(
    inputs: readonly string[],
    now: number,
    focused: boolean,
    editorOpen: boolean,
    send: (name: string, repeat: boolean) => void,
  ): void {
    if (focused) {
      for (const input of inputs) {
        const wasHeld = this.held.has(input);
        if (wasHeld && !(DIRECTIONS.has(input) && now >= this.deadline)) continue;
        if (!editorOpen && EDITOR_ONLY.has(input)) continue;
        send(!editorOpen && input === "erase_back" ? "details" : input, wasHeld);
        this.deadline = now + (wasHeld ? NEXT_REPEAT_MS : FIRST_REPEAT_MS);
      }
    }
    this.held = new Set(inputs);
  }
}

export interface ControllerState {
  backend: string;
  connected?: boolean;
  buttons?: string[];
}

const COMMON_SCREEN = "catalog/common-readonly";

// The scroll limit of the state's screen for wheel steps of `step` rows.
export function scrollLimit(state: SessionState, screenForPage: ScreenLookup, step: number): number {
  const catalog = screenForPage(state.page);
  if (catalog) {
    const beyond = Math.max(0, catalog.rows.length - (catalog.visible ?? catalog.rows.length));
    return Math.ceil(beyond / step) * step;
  }
  if (state.page === "common") {
    // The common form shows the rows of the content's read-only common screen.
    const common = screenForPage(COMMON_SCREEN);
    return common ? Math.max(0, common.rows.length - common.visible) : 0;
  }
  if (state.page === "rotation") {
    const { games, visible } = forms.rotation;
    return Math.max(0, Math.min(games, state.rotation.length + 1) - visible);
  }
  if (state.page === "history") return Math.max(0, (state.history?.entries.length ?? 0) - forms.history.visible);
  if (state.page === "history-entry") {
    return Math.max(0, (state.history_entry?.lines.length ?? 0) - forms.history.lines);
  }
  return 0;
}

// The action of one wheel turn, and whether the page's own scrolling is to be cancelled.
export function wheelAction(
  state: SessionState | null,
  screenForPage: ScreenLookup,
  deltaY: number,
): { action: Action; cancel: boolean } | null {
  if (state === null || state.editor || (state.details !== undefined && state.details !== null) || deltaY === 0) {
    return null;
  }
  const layout = screenForPage(state.page)?.layout;
  const step = layout === "weapons" ? forms.weapons.columns : 1;
  const down = deltaY > 0;
  if (isPicker(layout, state.rotation_frame)) {
    return { action: { action: down ? "down" : "up" }, cancel: true };
  }
  const limit = scrollLimit(state, screenForPage, step);
  if (limit <= 0) return null;
  const index = Math.min(limit, Math.max(0, state.scroll + (down ? step : -step)));
  return { action: { action: "scroll", index }, cancel: true };
}

const BEFORE_INPUT_ACTIONS: Readonly<Record<string, string>> = {
  deleteContentBackward: "erase_back",
  deleteContentForward: "erase_forward",
  insertText: "insert",
  insertReplacementText: "insert",
  deleteByCut: "insert",
};

// The action of a before-input event in the edit field, or null when it sends nothing.
export function beforeInputAction(inputType: string, data: string | null): Action | null {
  const action = Object.hasOwn(BEFORE_INPUT_ACTIONS, inputType) ? BEFORE_INPUT_ACTIONS[inputType]! : null;
  if (action === null) return null;
  return action === "insert" ? { action, text: data ?? "" } : { action };
}

interface Cancellable {
  preventDefault(): void;
}

export interface KeyEventLike extends Cancellable {
  readonly code: string;
  readonly key: string;
  readonly repeat: boolean;
  readonly target: unknown;
}

export interface WheelEventLike extends Cancellable {
  readonly deltaY: number;
}

export interface BeforeInputEventLike extends Cancellable {
  readonly inputType: string;
  readonly data: string | null;
}

export interface PasteEventLike extends Cancellable {
  readonly clipboardData: { getData(type: string): string } | null;
}

export interface SelectionLike {
  readonly selectionStart: number | null;
  readonly selectionEnd: number | null;
}

export interface InputDeps {
  send: SendAction;
  state(): SessionState | null;
  screenForPage: ScreenLookup;
  bridge: Pick<Bridge, "present" | "invoke">;
  // Monotonic clock, milliseconds (performance.now).
  monotonic(): number;
  setTimeout(run: () => void, delayMs: number): unknown;
  documentFocused(): boolean;
  documentHidden(): boolean;
  gamepads(): readonly (PadLike | null)[];
  warn(message: string, error: unknown): void;
  // Told when the input mode changes.
  modeChanged?(mode: string): void;
}

function isTextEntry(target: unknown): boolean {
  const tag = (target as { tagName?: unknown } | null)?.tagName;
  if (tag === "TEXTAREA") return true;
  if (tag !== "INPUT") return false;
  const type = String((target as { type?: unknown }).type ?? "text").toLowerCase();
  return !["button", "checkbox", "radio", "submit", "reset", "range", "color", "file", "image"].includes(type);
}

function isEditField(target: unknown): boolean {
  return (target as { id?: unknown } | null)?.id === EDIT_FIELD_ID;
}

export class InputMapping {
  private current = "keyboard";
  private readonly pad = new PadRepeat();
  // Whether controller_state answers for mode "auto"; null until tried.
  private autoUsable: boolean | null = null;

  constructor(private readonly deps: InputDeps) {}

  // The way the user last worked the page; the screen's key hints follow it.
  get mode(): string {
    return this.current;
  }

  set mode(mode: string) {
    if (mode === this.current) return;
    this.current = mode;
    this.deps.modeChanged?.(mode);
  }

  private editorOpen(): boolean {
    const editor = this.deps.state()?.editor;
    return editor !== undefined && editor !== null;
  }

  onKeyDown(event: KeyEventLike): void {
    this.mode = "keyboard";
    if (isTextEntry(event.target)) {
      if (isEditField(event.target)) this.onEditKey(event);
      return;
    }
    const action = keyAction(event.code, this.editorOpen());
    if (action === null) {
      // Menu rows are buttons: the browser's own activation would click whichever row last had
      // the focus, which is often not the selected one.
      if (ACTIVATION_KEYS.has(event.code)) event.preventDefault();
      return;
    }
    event.preventDefault();
    if (event.repeat && !DIRECTIONS.has(action)) return;
    this.deps.send({ action: menuAction(action, this.deps.state()), repeat: event.repeat });
  }

  // Escape and Enter leave the edit field as actions, auto repeats included; every other key
  // keeps its default so the arrows move the caret.
  private onEditKey(event: KeyEventLike): void {
    const action = event.key === "Escape" ? "back" : event.key === "Enter" ? "finish" : null;
    if (action === null) return;
    event.preventDefault();
    this.deps.send({ action });
  }

  onPointerDown(): void {
    this.mode = "mouse";
  }

  onWheel(event: WheelEventLike): void {
    const result = wheelAction(this.deps.state(), this.deps.screenForPage, event.deltaY);
    if (result === null) return;
    if (result.cancel) event.preventDefault();
    this.deps.send(result.action);
  }

  onBeforeInput(event: BeforeInputEventLike): void {
    event.preventDefault();
    if (!this.editorOpen()) return;
    const action = beforeInputAction(event.inputType, event.data);
    if (action !== null) this.deps.send(action);
  }

  onPaste(event: PasteEventLike): void {
    event.preventDefault();
    this.deps.send({ action: "insert", text: event.clipboardData?.getData("text/plain") ?? "" });
  }

  // The editor dialog's own cancel request: the host decides whether it closes.
  onEditorCancel(event: Cancellable): void {
    event.preventDefault();
    this.deps.send({ action: "back" });
  }

  onLegend(action: string): void {
    this.deps.send({ action });
  }

  // `field` is the edit field when it has the focus, else null.
  onSelectionChange(field: SelectionLike | null): void {
    const editor = this.deps.state()?.editor;
    if (!editor || field === null) return;
    const start = field.selectionStart ?? 0;
    const end = field.selectionEnd ?? 0;
    if (start === editor.start && end === editor.end) return;
    this.deps.send({ action: "caret", start, end, edit_revision: editor.revision });
  }

  private sendPad = (name: string, repeat: boolean): void => {
    this.deps.send({ action: menuAction(name, this.deps.state()), repeat });
  };

  private process(inputs: readonly string[]): void {
    this.pad.process(inputs, this.deps.monotonic(), this.deps.documentFocused(), this.editorOpen(), this.sendPad);
  }

  private async controllerState(mode: string): Promise<ControllerState | null | undefined> {
    return this.deps.bridge.invoke<ControllerState | null>("controller_state", { mode });
  }

  // One pad poll: a native backend when one answers, else the web Gamepad interface.
  async pollPads(): Promise<void> {
    try {
      let backend = "web";
      if (this.deps.bridge.present()) {
        let result: ControllerState | null | undefined;
        if (this.autoUsable !== false) {
          try {
            result = await this.controllerState("auto");
            this.autoUsable = true;
          } catch {
            this.autoUsable = false;
          }
        }
        if (!result) {
          result = await this.controllerState("xinput");
          if (result?.backend !== "web" && !result?.connected) result = await this.controllerState("dinput");
        }
        if (!result) throw "The controller reader gave no answer.";
        backend = result.backend;
        if (backend !== "web") {
          const buttons = [...new Set(result.buttons ?? [])];
          if (buttons.length > 0) this.mode = backend === "native" ? "controller" : backend;
          this.process(buttons);
        }
      }
      if (backend === "web") {
        const inputs = webPadInputs(this.deps.gamepads(), this.editorOpen());
        if (inputs.length > 0) this.mode = "controller";
        this.process(inputs);
      }
    } catch (error) {
      this.deps.warn("Game pad poll failed:", error);
    }
  }

  // Polls now and then after each poll has finished, for the life of the page.
  startPadPoll(): void {
    const loop = async (): Promise<void> => {
      await this.pollPads();
      this.deps.setTimeout(() => void loop(), this.deps.documentHidden() ? PAD_POLL_HIDDEN_MS : PAD_POLL_VISIBLE_MS);
    };
    void loop();
  }
}

// Attaches the mapping to the document: keys and pointer presses anywhere, the wheel over the
// menu area, and the edit field, editor dialog and legend of the text editor.
export function bindInput(doc: Document, input: InputMapping): void {
  doc.addEventListener("keydown", (event) => input.onKeyDown(event));
  doc.addEventListener("pointerdown", () => input.onPointerDown(), { capture: true });
  doc.getElementById("menu")?.addEventListener("wheel", (event) => input.onWheel(event), { passive: false });
  doc.addEventListener("beforeinput", (event) => {
    if (isEditField(event.target)) input.onBeforeInput(event);
  });
  doc.addEventListener("paste", (event) => {
    if (isEditField(event.target)) input.onPaste(event);
  });
  // "cancel" does not bubble, so it is caught on its way down.
  doc.addEventListener(
    "cancel",
    (event) => {
      if ((event.target as Element | null)?.id === "editor") input.onEditorCancel(event);
    },
    { capture: true },
  );
  doc.addEventListener("click", (event) => {
    const legend = (event.target as Element | null)?.closest?.("#osk-legend [data-action]");
    const action = legend?.getAttribute("data-action");
    if (action) input.onLegend(action);
  });
  doc.addEventListener("selectionchange", () => {
    const active = doc.activeElement;
    input.onSelectionChange(isEditField(active) ? (active as HTMLTextAreaElement) : null);
  });
}
