// Whether anyone is watching the console, and how much it may move: the window's focus and
// visibility, the time of the last key, pointer, wheel or pad input, and the desktop's
// reduced-motion setting (GTK's animations switched off reach the page as
// `prefers-reduced-motion: reduce`). The background scene and the picker slides follow it.

// Without input for this long, nobody is taken to be watching.
export const IDLE_AFTER_MS = 60_000;

export interface AttentionState {
  focused: boolean;
  visible: boolean;
  reducedMotion: boolean;
}

export class Attention {
  private state: AttentionState = { focused: true, visible: true, reducedMotion: false };
  private lastInputAt: number;
  private readonly listeners: (() => void)[] = [];

  // `now`: a monotonic clock in milliseconds; the page's start counts as input.
  constructor(private readonly now: () => number) {
    this.lastInputAt = now();
  }

  get focused(): boolean {
    return this.state.focused;
  }
  get visible(): boolean {
    return this.state.visible;
  }
  get reducedMotion(): boolean {
    return this.state.reducedMotion;
  }

  // Focused, shown, and worked within the last minute.
  watched(): boolean {
    return this.state.focused && this.state.visible && this.now() - this.lastInputAt < IDLE_AFTER_MS;
  }

  // Listeners hear every change of `watched()` that an event brings, and of reduced motion.
  // (Going idle brings no event: readers ask `watched()` when they plan.)
  subscribe(listener: () => void): void {
    this.listeners.push(listener);
  }

  update(changes: Partial<AttentionState>): void {
    const next = { ...this.state, ...changes };
    const changed = (Object.keys(next) as (keyof AttentionState)[]).some((key) => next[key] !== this.state[key]);
    this.state = next;
    if (changed) this.notify();
  }

  input(): void {
    const wasWatched = this.watched();
    this.lastInputAt = this.now();
    if (!wasWatched && this.watched()) this.notify();
  }

  private notify(): void {
    for (const listener of this.listeners) listener();
  }
}

const INPUT_EVENTS = ["keydown", "pointerdown", "pointermove", "wheel"] as const;

// Feeds the attention from the document: focus and blur of the window, the document's
// visibility, every key, pointer and wheel event (seen on their way down, never stopped), and the
// reduced-motion media query.
export function bindAttention(doc: Document, attention: Attention): void {
  const view = doc.defaultView;
  if (view === null) return;
  const focus = (): void => attention.update({ focused: doc.hasFocus() });
  view.addEventListener("focus", focus);
  view.addEventListener("blur", focus);
  doc.addEventListener("visibilitychange", () => attention.update({ visible: doc.visibilityState !== "hidden" }));
  for (const type of INPUT_EVENTS) {
    doc.addEventListener(type, () => attention.input(), { capture: true, passive: true });
  }
  const reduced = view.matchMedia("(prefers-reduced-motion: reduce)");
  reduced.addEventListener("change", () => attention.update({ reducedMotion: reduced.matches }));
  attention.update({
    focused: doc.hasFocus(),
    visible: doc.visibilityState !== "hidden",
    reducedMotion: reduced.matches,
  });
}
