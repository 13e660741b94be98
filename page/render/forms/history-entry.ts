// "history-entry": one kept Apply's settings in a panel, each beside what it was in the entry
// before, a few lines at a time, and "Restore these settings" under them. "history-restore" is
// the same screen with the confirmation standing over it.
import { element } from "../element";
import { HISTORY_LINE_PITCH_PX, LAST_ROW_TOP_PX } from "../geometry";
import type { HistoryEntryView, SessionState } from "../../client/types";
import { forms } from "../../data/builtin-content";
import {
  historyConfirmQuestion,
  historyLineChange,
  historyResult,
  historySummary,
  historyTime,
  historyWho,
} from "./history-text";
import { historyThumb, placeThumb } from "./history-list";
import type { FormContext, FormScreen } from "./screen";

// The confirmation's two rows, within it.
const CHOICE_TOPS_PX = [112, 152] as const;

// The lines' scroll: the entry page's own, or the one the confirmation stands over.
export function historyLinesScroll(state: SessionState): number {
  return state.page === "history-restore" ? (state.underlay?.scroll ?? 0) : state.scroll;
}

export function historyLineHidden(index: number, scroll: number): boolean {
  return index < scroll || index >= scroll + forms.history.lines;
}

export function buildHistoryEntry(container: HTMLElement, state: SessionState, context: FormContext): FormScreen {
  const texts = context.texts.history;
  const { doc } = context;
  const confirming = state.page === "history-restore";
  const about = element(doc, "div", "history-about");
  const summary = element(doc, "div", "history-changes");
  const panel = element(doc, "div", "history-lines");
  const scroll = element(doc, "div", "history-scroll history-lines-scroll");
  const thumb = doc.createElement("i");
  scroll.append(thumb);
  // Under the confirmation the restore row is only shown: the confirmation's rows take its index.
  const restore = context.rowFactory(
    texts.restore,
    "",
    confirming ? -1 : 0,
    LAST_ROW_TOP_PX,
    texts.restoreDescription,
    "next",
  );
  restore.classList.add("next-row", "history-restore-row");
  restore.inert = confirming;
  const height = `${forms.history.lines * HISTORY_LINE_PITCH_PX}px`;
  panel.style.height = height;
  scroll.style.height = height;
  container.append(about, summary, panel, scroll, restore);

  let confirmQuestion: HTMLElement | null = null;
  if (confirming) {
    const shade = element(doc, "div", "history-shade");
    const dialog = element(doc, "div", "history-confirm");
    dialog.setAttribute("role", "alertdialog");
    confirmQuestion = element(doc, "p", "history-question");
    const yes = context.rowFactory(texts.confirm, "", 0, CHOICE_TOPS_PX[0], texts.restoreDescription);
    const no = context.rowFactory(texts.cancel, "", 1, CHOICE_TOPS_PX[1], "");
    yes.classList.add("history-choice");
    no.classList.add("history-choice");
    dialog.append(confirmQuestion, yes, no);
    container.append(shade, dialog);
  }

  let shownKey: string | null = null;
  let lines: HTMLElement[] = [];
  const show = (entry: HistoryEntryView | null): void => {
    if (entry === null) {
      about.textContent = "—";
      summary.textContent = "";
      lines = [];
      panel.replaceChildren();
      return;
    }
    about.textContent = `${historyTime(entry.time)}   ${historyWho(entry, texts)}   ${historyResult(entry, texts)}`;
    summary.textContent = historySummary(entry, texts);
    lines = entry.lines.map((line) => {
      const row = element(doc, "div", "history-line");
      row.classList.toggle("changed", line.changed);
      row.append(
        element(doc, "span", "history-line-label", line.label),
        element(doc, "span", "history-line-value", line.value ?? ""),
        element(doc, "span", "history-line-change", historyLineChange(line, texts)),
      );
      return row;
    });
    panel.replaceChildren(...lines);
    if (confirmQuestion !== null) confirmQuestion.textContent = historyConfirmQuestion(entry.number, texts);
  };

  return {
    update(current) {
      const entry = current.history_entry ?? null;
      const key = JSON.stringify(entry);
      if (key !== shownKey) {
        shownKey = key;
        show(entry);
      }
      restore.disabled = entry === null;
      const at = historyLinesScroll(current);
      const visible = forms.history.lines;
      lines.forEach((line, index) => {
        line.style.top = `${(index - at) * HISTORY_LINE_PITCH_PX}px`;
        line.hidden = historyLineHidden(index, at);
      });
      placeThumb(scroll, thumb, historyThumb(lines.length, visible, at, visible * HISTORY_LINE_PITCH_PX));
    },
  };
}
