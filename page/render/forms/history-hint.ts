// The room's way to the history: a button hint in the lobby's style ("History" beside the key
// that opens it, R1 on a pad, E on the keyboard: client/input.ts menuAction), shown only when
// the host serves a history page.
import { element } from "../element";
import { setKeyHint } from "../key-hints";
import type { SessionState } from "../../client/types";
import type { FormContext } from "./screen";

export const HISTORY_ACTION = "history";

export function buildHistoryHint(container: HTMLElement, context: FormContext): (state: SessionState) => void {
  const { doc } = context;
  const hint = doc.createElement("button");
  hint.type = "button";
  hint.className = "history-hint";
  hint.append(
    element(doc, "span", "history-hint-key", "R1"),
    element(doc, "span", "history-hint-text", context.texts.history.hint),
  );
  // In keyboard mode the hint also shows the key for R1's action, which opens the history here.
  setKeyHint(hint, "next-tab");
  hint.addEventListener("click", () => context.send({ action: HISTORY_ACTION }));
  container.append(hint);
  return (state) => {
    const offered = typeof state.history_page === "string" && state.history_page !== "";
    if (hint.hidden === offered) hint.hidden = !offered;
  };
}
