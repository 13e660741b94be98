// Input mapping: keys, pads, the wheel and the edit field become named session actions sent
// through one send-an-action operation. The page never moves a selection itself; the host
// answers every action with the new state.
//
// The handlers take only the event fields they read, so that they can be driven without a DOM;
// bindInput() (input-binding.ts) attaches them to the real document.
import { beforeInputAction, isEditField, isTextEntry } from "./edit-field";
import { ACTIVATION_KEYS, keyAction } from "./keys";
import { isDirection, menuAction } from "./menu-actions";
import { PadPoll, type PadSources } from "./pads";
import type { ScreenLookup, SendAction, SessionState } from "./types";
import { wheelAction } from "./wheel";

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

export interface InputDeps extends PadSources {
  send: SendAction;
  state(): SessionState | null;
  screenForPage: ScreenLookup;
  // Told when the input mode changes.
  modeChanged?(mode: string): void;
}

export class InputMapping {
  private current = "keyboard";
  private readonly pads: PadPoll;

  constructor(private readonly deps: InputDeps) {
    this.pads = new PadPoll({
      ...deps,
      editorOpen: () => this.editorOpen(),
      setMode: (mode) => {
        this.mode = mode;
      },
      sendInput: (name, repeat) => deps.send({ action: menuAction(name, deps.state()), repeat }),
    });
  }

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
    if (event.repeat && !isDirection(action)) return;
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

  // One pad poll.
  pollPads(): Promise<void> {
    return this.pads.poll();
  }

  // Polls the pads for the life of the page.
  startPadPoll(): void {
    this.pads.start();
  }
}
