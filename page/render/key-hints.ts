// Key hints: a button that names a pad button (a picture, or "L1") also carries the key that
// sends its action, which the style sheet shows beside it while the input mode is "keyboard".
import { keyCap, keyFor } from "../client/keys";

export function setKeyHint(element: HTMLElement, action: string): void {
  const code = keyFor(action, false);
  if (code !== null) element.dataset.key = keyCap(code);
}
