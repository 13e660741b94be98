// What every form screen shares: the services it is built with, the handle the dispatcher keeps
// while it is shown, and the rows that two screens have in common.
import type { PageTexts } from "../../data/content";
import type { IconSprite } from "../builders";
import { LAST_ROW_TOP_PX, LIST_TOP_PX } from "../geometry";
import type { MenuRowFactory } from "../menu-row";
import type { Draft, SendAction, SessionState } from "../../client/types";
import { settingsDisabled } from "./form-values";

export type BitmapText = (host: HTMLElement, text: string, fontId?: string, spacing?: number) => Promise<void>;

export interface FormServices {
  texts: PageTexts;
  setIconSprite: IconSprite;
  drawBitmapText: BitmapText;
}

export interface FormContext extends FormServices {
  doc: Document;
  rowFactory: MenuRowFactory;
  send: SendAction;
}

// A built screen: updated in place on every redraw until the page changes.
export interface FormScreen {
  update(state: SessionState): void;
  // The element holding the room's comment text, when the screen has one.
  commentText?(): Element;
}

// The "Common Settings" row of "settings" and "tdm": it needs the briefing time.
export function commonSettingsRow(context: FormContext, index: number, draft: Draft): HTMLButtonElement {
  const { common } = context.texts.settingsRows;
  return context.rowFactory(
    common.label,
    "",
    index,
    LIST_TOP_PX,
    common.description,
    undefined,
    settingsDisabled(draft).common,
  );
}

export function applyRow(context: FormContext, index: number): HTMLButtonElement {
  const { apply } = context.texts.settingsRows;
  const row = context.rowFactory(apply.label, "", index, LAST_ROW_TOP_PX, apply.description, "next");
  row.classList.add("next-row");
  return row;
}

export function valueSpan(row: HTMLElement): HTMLElement {
  const value = row.querySelector<HTMLElement>(":scope > .row-value");
  if (value === null) throw new Error("A menu row has no value.");
  return value;
}

export function iconSpan(row: HTMLElement): HTMLElement {
  const icon = row.querySelector<HTMLElement>(":scope > .row-icon");
  if (icon === null) throw new Error("A menu row has no icon.");
  return icon;
}
