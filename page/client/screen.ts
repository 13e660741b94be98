// What the session client needs of the screen. The chrome (render/chrome.ts) provides it in
// the page; tests provide a recording fake.
import type { SessionState } from "./types";

export interface Screen {
  // Makes the whole application area inert (no pointer or focus interaction) or interactive.
  setApplicationInert(inert: boolean): void;
  // Shows a text in the notice line; null or "" hides the line.
  setNotice(text: string | null): void;
  // Sets the screen title and the window title; the chrome puts "Vantelo · " before it.
  setWindowTitle(text: string): void;
  // The main render: redraws the screen for a state whose revision changed.
  mainRender(state: SessionState): void;
  // Number of distinct line positions of the rendered comment text (at least 1), or 1 when the
  // screen shows no comment.
  commentLineCount(): number;
}
