// The "settings" screen (also shown for any page the page has no screen for): the common
// settings, the Team Deathmatch rule with its summary, and "Apply".
import type { SessionState } from "../../client/types";
import { HEADING_TOP_PX } from "../geometry";
import { SETTINGS_ROW } from "./form-rows";
import { settingsDisabled } from "./form-values";
import { buildRuleSummary } from "./rule-summary";
import { applyRow, commonSettingsRow, type FormContext, type FormScreen } from "./screen";

const RULE_DESCRIPTION = "Adjust the Team Deathmatch settings.";

export function buildSettings(container: HTMLElement, state: SessionState, context: FormContext): FormScreen {
  const common = commonSettingsRow(context, SETTINGS_ROW.common, state.draft);
  const rule = context.rowFactory(
    context.texts.tdmName,
    "",
    SETTINGS_ROW.tdm,
    HEADING_TOP_PX,
    RULE_DESCRIPTION,
    undefined,
    settingsDisabled(state.draft).rule,
  );
  rule.classList.add("rule-heading");
  const summary = buildRuleSummary(context);
  container.append(common, rule, summary.root, applyRow(context, SETTINGS_ROW.apply));

  return {
    update(current) {
      summary.update(current);
      if (current.page !== "settings") return;
      const disabled = settingsDisabled(current.draft);
      common.disabled = disabled.common;
      rule.disabled = disabled.rule;
    },
  };
}
