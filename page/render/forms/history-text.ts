// What the history screens write for the host's rows, in the content's words: an entry's time in
// the console's local time (the host sends UTC), who applied it, its result and what it changed.
import type { HistoryLine, HistoryRow, HostPage, SessionState } from "../../client/types";
import type { HistoryTexts } from "../../data/content";
import { localTimeText } from "../clock";

export const HISTORY_PAGES: ReadonlySet<HostPage> = new Set(["history", "history-entry", "history-restore"]);

const fill = (template: string, fields: Record<string, string | number>): string =>
  template.replace(/\{(\w+)\}/g, (whole, name: string) => (Object.hasOwn(fields, name) ? String(fields[name]) : whole));

// The time as the console's clock shows it, to the minute; a text that is no time as it came.
export function historyTime(utc: string): string {
  const ms = Date.parse(utc);
  return Number.isNaN(ms) ? utc : localTimeText(ms);
}

export function historyWho(row: HistoryRow, texts: HistoryTexts): string {
  const where = row.console === null ? texts.commandLine : `${texts.console} ${row.console}`;
  return `${row.user} · ${where}`;
}

// "Applied", "Failed", …; a restore's Apply says which entry it brought back.
export function historyResult(row: HistoryRow, texts: HistoryTexts): string {
  const word = texts.results[row.result] ?? row.result;
  if (row.restored_from === null) return word;
  const note = row.result === "kept" ? texts.keptBefore : texts.restoreOf;
  return `${word} (${fill(note, { n: row.restored_from })})`;
}

// The one-line summary: what it changed against the entry before, and why it failed.
export function historySummary(row: HistoryRow, texts: HistoryTexts): string {
  const changes = row.first ? texts.firstKept : row.changes.length === 0 ? texts.noChange : row.changes.join("; ");
  return row.error === null ? changes : `${row.error} · ${changes}`;
}

// Beside a setting: what it was in the entry before, or that it is new or gone; empty when the
// entry left it as it was.
export function historyLineChange(line: HistoryLine, texts: HistoryTexts): string {
  if (!line.changed) return "";
  if (line.value === null) return texts.removed;
  if (line.before === null) return texts.added;
  return fill(texts.changedFrom, { value: line.before });
}

export function historyEntryTitle(number: number, texts: HistoryTexts): string {
  return fill(texts.entryTitle, { n: number });
}

export function historyConfirmQuestion(number: number, texts: HistoryTexts): string {
  return fill(texts.confirmQuestion, { n: number });
}

// The title of a history page, or null for any other page.
export function historyTitle(state: SessionState, texts: HistoryTexts): string | null {
  if (!HISTORY_PAGES.has(state.page)) return null;
  const entry = state.history_entry;
  return state.page === "history" || !entry ? texts.title : historyEntryTitle(entry.number, texts);
}
