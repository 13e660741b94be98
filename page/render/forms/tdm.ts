// The "tdm" screen: the Team Deathmatch values, each with its arrows, under the rule summary.
import { element } from "../element";
import { FIELD_PITCH_PX, FIELDS_UNDER_HEADING_TOP_PX } from "../geometry";
import type { SessionState } from "../../client/types";
import { TDM_ROW } from "./form-rows";
import { tdmRowValues } from "./form-values";
import { buildRuleSummary } from "./rule-summary";
import { applyRow, commonSettingsRow, valueSpan, type FormContext, type FormScreen } from "./screen";
import { appendValueArrows } from "./value-arrows";

export function buildTdm(container: HTMLElement, state: SessionState, context: FormContext): FormScreen {
  const { texts } = context;
  const summary = buildRuleSummary(context);
  // The value rows are the form's first rows, one per field of its rule.
  const fields = texts.tdmLabels.map((label, a) => {
    const row = context.rowFactory(
      label,
      "",
      a,
      FIELDS_UNDER_HEADING_TOP_PX + FIELD_PITCH_PX * a,
      texts.tdmDescriptions[a] ?? "",
      undefined,
      false,
      { click: "select" },
    );
    row.classList.add("tdm-field");
    appendValueArrows(row, label, context.send);
    return row;
  });
  const apply = applyRow(context, TDM_ROW.apply);
  apply.classList.add("expanded-apply");
  container.append(
    commonSettingsRow(context, TDM_ROW.common, state.draft),
    element(context.doc, "div", "tdm-heading", texts.tdmName),
    summary.root,
    ...fields,
    apply,
  );

  return {
    update(current) {
      summary.update(current);
      const values = tdmRowValues(current.draft, texts.tdmUnits);
      if (values === null) return;
      fields.forEach((row, a) => {
        valueSpan(row).textContent = values[a] ?? "";
      });
    },
  };
}
