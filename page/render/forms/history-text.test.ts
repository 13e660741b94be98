import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { HistoryLine, HistoryRow } from "../../client/types";
import { pageTexts } from "../../data/builtin-content";
import { menuState } from "../../client/testing";
import {
  historyLineChange,
  historyResult,
  historySummary,
  historyTime,
  historyTitle,
  historyWho,
} from "./history-text";

const texts = pageTexts.history;
const row = (fields: Partial<HistoryRow> = {}): HistoryRow => ({
  number: 7,
  time: "2027-01-03T12:00:00Z",
  user: "yrn",
  console: "a1b2c3d4",
  result: "applied",
  error: null,
  restored_from: null,
  changes: ["Round Time 10 → 15 min."],
  first: false,
  ...fields,
});

describe("history time", () => {
  const zone = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = "Asia/Kolkata"; // UTC+5:30, no daylight saving
  });
  afterAll(() => {
    process.env.TZ = zone;
  });
  it.each([
    ["a UTC instant in the console's local time", "2027-01-03T12:00:00Z", "01-03-2027 17:30"],
    ["across midnight", "2027-12-31T20:45:10Z", "01-01-2028 02:15"],
    ["a text that is no time, as it came", "soon", "soon"],
  ])("%s", (_, utc, shown) => {
    expect(historyTime(utc)).toBe(shown);
  });
});

describe("history rows in the content's words", () => {
  it.each([
    ["an Apply", row(), "Applied"],
    ["a failed one", row({ result: "failed", error: "Apply hook failed: no" }), "Failed"],
    ["one that did not finish", row({ result: "unfinished" }), "Did not finish"],
    ["a restore's Apply", row({ restored_from: 2 }), "Applied (restore of 2)"],
    ["a draft a restore kept", row({ result: "kept", restored_from: 3 }), "Draft kept (kept before restoring 3)"],
    ["a result this page has no word for", row({ result: "queued" }), "queued"],
  ])("result: %s", (_, entry, text) => {
    expect(historyResult(entry, texts)).toBe(text);
  });

  it.each([
    ["a console", row(), "yrn · console a1b2c3d4"],
    ["the host's command line", row({ console: null, user: "kollum" }), "kollum · host"],
  ])("who: %s", (_, entry, text) => {
    expect(historyWho(entry, texts)).toBe(text);
  });

  it.each([
    ["its changes", row({ changes: ["a", "b"] }), "a; b"],
    ["no change", row({ changes: [] }), "no change"],
    ["the oldest kept", row({ first: true, changes: [] }), "the oldest entry kept"],
    [
      "with the hook's reason first",
      row({ error: "Apply hook failed: no" }),
      "Apply hook failed: no · Round Time 10 → 15 min.",
    ],
  ])("summary: %s", (_, entry, text) => {
    expect(historySummary(entry, texts)).toBe(text);
  });

  const line = (fields: Partial<HistoryLine>): HistoryLine => ({
    label: "Round Time",
    value: "15 min.",
    before: null,
    changed: false,
    ...fields,
  });
  it.each([
    ["unchanged", line({}), ""],
    ["changed", line({ changed: true, before: "10 min." }), "was 10 min."],
    ["new", line({ changed: true }), "new"],
    ["gone", line({ changed: true, value: null, before: "Deathmatch" }), "removed"],
  ])("beside a setting: %s", (_, shown, text) => {
    expect(historyLineChange(shown, texts)).toBe(text);
  });

  it.each([
    ["the list", menuState({ page: "history" }), "HISTORY"],
    ["an entry", menuState({ page: "history-entry", history_entry: { ...row(), lines: [] } }), "ENTRY 7"],
    ["its confirmation", menuState({ page: "history-restore", history_entry: { ...row(), lines: [] } }), "ENTRY 7"],
    ["an entry no longer kept", menuState({ page: "history-entry", history_entry: null }), "HISTORY"],
    ["another page", menuState({ page: "room" }), null],
  ])("title: %s", (_, state, title) => {
    expect(historyTitle(state, texts)).toBe(title);
  });
});
