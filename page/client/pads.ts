// Game pads: the web pad table, the repeat of held inputs, and the poll that reads pads through
// the native controller_state command with the web Gamepad interface as the fallback.
import type { Bridge } from "./bridge";
import { isDirection } from "./menu-actions";

export const PAD_POLL_VISIBLE_MS = 35;
export const PAD_POLL_HIDDEN_MS = 500;
export const FIRST_REPEAT_MS = 400;
export const NEXT_REPEAT_MS = 110;
export const STICK_THRESHOLD = 0.6;

// Pad inputs that mean nothing while no text editor is open.
const EDITOR_ONLY: ReadonlySet<string> = new Set(["space", "shift", "finish"]);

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

// In the order the inputs are collected and processed: [input, test, only while editing].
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
        if (wasHeld && !(isDirection(input) && now >= this.deadline)) continue;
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

// What the pad poll reads: the native reader, the web pads, the clock and the document.
export interface PadSources {
  bridge: Pick<Bridge, "present" | "invoke">;
  // Monotonic clock, milliseconds (performance.now).
  monotonic(): number;
  setTimeout(run: () => void, delayMs: number): unknown;
  documentFocused(): boolean;
  documentHidden(): boolean;
  gamepads(): readonly (PadLike | null)[];
  warn(message: string, error: unknown): void;
}

export interface PadPollDeps extends PadSources {
  editorOpen(): boolean;
  // The input mode a poll with inputs down sets.
  setMode(mode: string): void;
  sendInput(name: string, repeat: boolean): void;
}

export class PadPoll {
  private readonly repeat = new PadRepeat();
  // Whether controller_state answers for mode "auto"; null until tried.
  private autoUsable: boolean | null = null;

  constructor(private readonly deps: PadPollDeps) {}

  private process(inputs: readonly string[]): void {
    const { deps } = this;
    this.repeat.process(inputs, deps.monotonic(), deps.documentFocused(), deps.editorOpen(), deps.sendInput);
  }

  private async controllerState(mode: string): Promise<ControllerState | null | undefined> {
    return this.deps.bridge.invoke<ControllerState | null>("controller_state", { mode });
  }

  // One poll: a native backend when one answers, else the web Gamepad interface.
  async poll(): Promise<void> {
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
          if (buttons.length > 0) this.deps.setMode(backend === "native" ? "controller" : backend);
          this.process(buttons);
        }
      }
      if (backend === "web") {
        const inputs = webPadInputs(this.deps.gamepads(), this.deps.editorOpen());
        if (inputs.length > 0) this.deps.setMode("controller");
        this.process(inputs);
      }
    } catch (error) {
      this.deps.warn("Game pad poll failed:", error);
    }
  }

  // Polls now and then after each poll has finished, for the life of the page.
  start(): void {
    const loop = async (): Promise<void> => {
      await this.poll();
      this.deps.setTimeout(() => void loop(), this.deps.documentHidden() ? PAD_POLL_HIDDEN_MS : PAD_POLL_VISIBLE_MS);
    };
    void loop();
  }
}
