// The "history" screen: the host's kept Applies, newest first, one row each (number, local time,
// who, result and what it changed), a few at a time with a scroll bar. The rows are made again
// only when the host's list changes; scrolling only places them.
import { element } from "../element";
import { LIST_TOP_PX, ROW_PITCH_PX, THUMB_TRACK_PX } from "../geometry";
import type { HistoryRow, SessionState } from "../../client/types";
import { forms } from "../../data/builtin-content";
import { historyResult, historySummary, historyTime, historyWho } from "./history-text";
import type { FormContext, FormScreen } from "./screen";

const COLUMNS = ["history-number", "history-time", "history-who", "history-result", "history-summary"] as const;

// Where row `index` stands with the list scrolled by `scroll`, and whether it shows.
export function historyRowPlacement(index: number, scroll: number): { top: number; hidden: boolean } {
  const visible = forms.history.visible;
  return { top: LIST_TOP_PX + (index - scroll) * ROW_PITCH_PX, hidden: index < scroll || index >= scroll + visible };
}

// The scroll bar's thumb for `count` rows of which `visible` show: its top and height on a track
// `track` px long, or null when every row shows.
export function historyThumb(
  count: number,
  visible: number,
  scroll: number,
  track: number = THUMB_TRACK_PX,
): { top: number; height: number } | null {
  if (count <= visible) return null;
  return { top: (scroll / count) * track, height: (visible / count) * track };
}

export function placeThumb(track: HTMLElement, thumb: HTMLElement, bar: { top: number; height: number } | null): void {
  track.hidden = bar === null;
  if (bar === null) return;
  thumb.style.top = `${bar.top}px`;
  thumb.style.height = `${bar.height}px`;
}

export function buildHistoryList(container: HTMLElement, _state: SessionState, context: FormContext): FormScreen {
  const texts = context.texts.history;
  const { doc } = context;
  const heading = element(doc, "div", "history-columns");
  texts.columns.forEach((caption, i) => heading.append(element(doc, "span", COLUMNS[i] ?? "", caption)));
  const list = element(doc, "div", "history-rows");
  const empty = element(doc, "p", "history-empty", texts.empty);
  const scroll = element(doc, "div", "history-scroll");
  const thumb = doc.createElement("i");
  scroll.append(thumb);
  container.append(heading, list, empty, scroll);

  let shownKey: string | null = null;
  let rows: HTMLButtonElement[] = [];
  const makeRow = (row: HistoryRow, index: number): HTMLButtonElement => {
    const summary = historySummary(row, texts);
    const button = context.rowFactory("", "", index, 0, summary);
    button.classList.add("history-row");
    button.setAttribute("aria-label", `${row.number} ${historyTime(row.time)} ${historyResult(row, texts)}`);
    const cells = [
      String(row.number),
      historyTime(row.time),
      historyWho(row, texts),
      historyResult(row, texts),
      summary,
    ];
    cells.forEach((text, i) => button.append(element(doc, "span", COLUMNS[i]!, text)));
    button.classList.toggle("history-failed", row.result === "failed" || row.result === "unfinished");
    return button;
  };

  return {
    update(current) {
      const entries = current.history?.entries ?? [];
      const key = JSON.stringify(entries);
      if (key !== shownKey) {
        shownKey = key;
        rows = entries.map(makeRow);
        list.replaceChildren(...rows);
      }
      rows.forEach((row, index) => {
        const placement = historyRowPlacement(index, current.scroll);
        row.style.top = `${placement.top}px`;
        row.hidden = placement.hidden;
      });
      empty.hidden = entries.length > 0;
      heading.hidden = entries.length === 0;
      const bar = historyThumb(entries.length, forms.history.visible, current.scroll);
      placeThumb(scroll, thumb, bar);
    },
  };
}
