// The "common" screen: the common settings (the rows of the content's common screen) in a list that
// shows a few at a time, with its scroll bar.
import { element } from "../element";
import type { SessionState } from "../../client/types";
import {
  commonRowInitiallyDisabled,
  commonRowPlacement,
  commonRowValue,
  commonThumbTop,
  EMPTY_VALUE,
  isCommonValueRow,
} from "./form-values";
import { valueSpan, type FormContext, type FormScreen } from "./screen";
import { appendValueArrows } from "./value-arrows";

export function buildCommon(container: HTMLElement, state: SessionState, context: FormContext): FormScreen {
  const list = element(context.doc, "div", "common-rows");
  const rows = context.texts.common.map((text, m) => {
    const valueRow = isCommonValueRow(m);
    const row = context.rowFactory(
      text.label,
      EMPTY_VALUE,
      m,
      0,
      text.description,
      undefined,
      commonRowInitiallyDisabled(m, state.draft),
      { click: valueRow ? "select" : "activate" },
    );
    row.classList.add("common-field");
    if (valueRow) appendValueArrows(row, text.label, context.send);
    list.append(row);
    return row;
  });
  const scroll = element(context.doc, "div", "common-scroll");
  const thumb = context.doc.createElement("i");
  scroll.append(thumb);
  container.append(list, scroll);

  return {
    update(current) {
      rows.forEach((row, m) => {
        const placement = commonRowPlacement(m, current.scroll);
        row.style.top = `${placement.top}px`;
        row.hidden = placement.hidden;
        const { value, disabled } = commonRowValue(m, current.draft);
        valueSpan(row).textContent = value;
        row.disabled = disabled;
      });
      thumb.style.top = `${commonThumbTop(current.scroll)}px`;
    },
  };
}
