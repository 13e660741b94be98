// The Team Deathmatch summary beside the rule row: three bitmap captions with their values.
import { element } from "../element";
import type { SessionState } from "../../client/types";
import { ruleSummary } from "./form-values";
import type { FormContext } from "./screen";

const CAPTION_FONT = "00e2d4";
const CAPTION_SPACING = -2;

export interface RuleSummary {
  readonly root: HTMLDivElement;
  update(state: SessionState): void;
}

export function buildRuleSummary(context: FormContext): RuleSummary {
  const { doc } = context;
  const root = element(doc, "div", "rule-summary");
  const values = context.texts.tdmSummary.map((caption) => {
    const part = element(doc, "span", "summary-part");
    const captionHost = element(doc, "span", "summary-caption");
    void context.drawBitmapText(captionHost, caption, CAPTION_FONT, CAPTION_SPACING);
    const value = element(doc, "b", "summary-value");
    part.append(captionHost, value);
    root.append(part);
    return value;
  });
  return {
    root,
    update(state) {
      const view = ruleSummary(state);
      root.classList.toggle("selected", view.selected);
      values.forEach((value, i) => {
        value.textContent = view.values[i] ?? "";
      });
    },
  };
}
