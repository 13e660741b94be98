// The menu row shared by every menu screen: a button with a label, an optional icon and a value.
import type { SendAction } from "../client/types";

// What a click on the row sends: "activate" for most rows, "select" for value rows. A click on a
// value arrow inside the row (class `value-arrow`, which sends its own action) is not a row click.
export interface MenuRowOptions {
  click?: "activate" | "select";
}

export const VALUE_ARROW_CLASS = "value-arrow";

export type MenuRowFactory = (
  label: string,
  value: string,
  index: number,
  top: number,
  description: string,
  icon?: string,
  disabled?: boolean,
  options?: MenuRowOptions,
) => HTMLButtonElement;

// Rows report pointer movement and clicks to `send`; the host moves the selection.
export function createMenuRowFactory(doc: Document, send: SendAction): MenuRowFactory {
  return (label, value, index, top, description, icon, disabled = false, options = {}) => {
    const row = doc.createElement("button");
    row.type = "button";
    row.className = "menu-row";
    row.style.top = `${top}px`;
    row.dataset.index = String(index);
    row.dataset.description = description;
    row.disabled = disabled;

    const labelSpan = doc.createElement("span");
    labelSpan.className = "row-label";
    labelSpan.textContent = label;
    row.append(labelSpan);
    if (icon !== undefined && icon !== "") {
      const iconSpan = doc.createElement("span");
      iconSpan.className = "row-icon";
      iconSpan.dataset.icon = icon;
      iconSpan.setAttribute("aria-hidden", "true");
      row.append(iconSpan);
    }
    const valueSpan = doc.createElement("span");
    valueSpan.className = "row-value";
    valueSpan.textContent = value;
    row.append(valueSpan);

    // Only a real movement selects: a row scrolled under a resting pointer does not.
    row.addEventListener("pointermove", (event) => {
      if (row.disabled || row.classList.contains("selected")) return;
      if (event.movementX === 0 && event.movementY === 0) return;
      send({ action: "select", index: Number(row.dataset.index) });
    });
    const click = options.click ?? "activate";
    row.addEventListener("click", (event) => {
      if (event.target instanceof Element && event.target.closest(`.${VALUE_ARROW_CLASS}`) !== null) return;
      send({ action: click, index: Number(row.dataset.index) });
    });
    return row;
  };
}
