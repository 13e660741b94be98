// The invisible decrease and increase areas of a value row. Their clicks step the row's value;
// the row factory does not count them as clicks on the row.
import { VALUE_ARROW_CLASS } from "../menu-row";
import type { SendAction } from "../../client/types";

const DIRECTIONS = ["decrease", "increase"] as const;

export function appendValueArrows(row: HTMLButtonElement, label: string, send: SendAction): void {
  for (const direction of DIRECTIONS) {
    const arrow = row.ownerDocument.createElement("span");
    arrow.className = `${VALUE_ARROW_CLASS} ${direction}`;
    arrow.setAttribute("role", "button");
    arrow.setAttribute("aria-label", `${direction} ${label}`);
    arrow.addEventListener("click", () => send({ action: direction, index: Number(row.dataset.index) }));
    row.append(arrow);
  }
}
