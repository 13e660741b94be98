// The "room" screen: the game's name, password lock, conditions, comment and the way on.
import { element } from "../element";
import { LAST_ROW_TOP_PX, LIST_TOP_PX, ROW_PITCH_PX } from "../geometry";
import type { SessionState } from "../../client/types";
import { ROOM_ROW } from "./form-rows";
import { conditionName } from "./form-values";
import { buildHistoryHint } from "./history-hint";
import { iconSpan, valueSpan, type FormContext, type FormScreen } from "./screen";

// Four rows from the list's top, then the last row.
const ROW_TOPS_PX = [0, 1, 2, 3].map((i) => LIST_TOP_PX + ROW_PITCH_PX * i).concat(LAST_ROW_TOP_PX);
const MASK_CHARACTER = "●";

// Shows `count` dots, rebuilding only when the mask holds another number or anything else.
function showPasswordDots(mask: HTMLElement, count: number): void {
  const children = [...mask.childNodes];
  const onlyDots = children.every((node) => node instanceof Element && node.classList.contains("password-dot"));
  if (onlyDots && children.length === count) return;
  const doc = mask.ownerDocument;
  mask.replaceChildren(...Array.from({ length: count }, () => element(doc, "i", "password-dot")));
}

export function buildRoom(container: HTMLElement, state: SessionState, context: FormContext): FormScreen {
  const { draft } = state;
  const { descriptions, roomLabels: labels } = context.texts;
  const row = (i: number, value: string, icon?: string) =>
    context.rowFactory(labels[i] ?? "", value, i, ROW_TOPS_PX[i]!, descriptions[i] ?? "", icon);

  const name = row(ROOM_ROW.name, draft.name);
  const password = row(ROOM_ROW.password, MASK_CHARACTER.repeat(Math.max(0, draft.password_length)), "key");
  const conditions = row(ROOM_ROW.condition, conditionName(draft.condition), "condition");
  const comment = row(ROOM_ROW.comment, "");
  const next = row(ROOM_ROW.rotation, "", "next");

  const mask = valueSpan(password);
  mask.classList.add("password-mask");
  comment.classList.add("comment-row");
  const commentBox = element(context.doc, "span", "comment", draft.comment);
  comment.append(commentBox);
  next.classList.add("next-row");
  container.append(name, password, conditions, comment, next);
  const historyHint = buildHistoryHint(container, context);

  return {
    update(state) {
      const current = state.draft;
      historyHint(state);
      context.setIconSprite(iconSpan(password), "key");
      context.setIconSprite(iconSpan(conditions), "condition", current.condition);
      valueSpan(name).textContent = current.name;
      valueSpan(conditions).textContent = conditionName(current.condition);
      commentBox.textContent = current.comment;
      showPasswordDots(mask, Math.max(0, current.password_length));
    },
    commentText: () => commentBox,
  };
}
