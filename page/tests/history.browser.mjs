// The history screens in the real browser, drawn from fixed session values as a host sends
// them: the room's hint (and none from a host without a history), the list with its columns in
// the console's local time, its scrolling and clicks, one entry's settings beside what they
// were, and the restore's confirmation.
import assert from "node:assert/strict";
import { sessionState } from "./session-state.mjs";

let revision = 0;
const state = (fields) => {
  revision += 1;
  return sessionState({ revision, context: revision, ...fields });
};
const apply = (page, fields) => page.evaluate((s) => window.__render.apply(s), state(fields));
const sent = (page) => page.evaluate(() => window.__render.sent.splice(0));
const click = async (page, selector) => {
  const box = await page.locator(selector).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await sent(page);
  await page.mouse.down();
  await page.mouse.up();
  return sent(page);
};

const row = (number, fields = {}) => ({
  number,
  time: `2027-01-03T${String(number).padStart(2, "0")}:05:00Z`,
  user: "yrn",
  console: "a1b2c3d4",
  result: "applied",
  error: null,
  restored_from: null,
  changes: [`Round Time ${number + 9} → ${number + 10} min.`],
  first: number === 1,
  ...fields,
});
// Twelve entries, newest first; entry 11 failed, entry 10 was applied from the host's command line.
const ENTRIES = Array.from({ length: 12 }, (_, i) => 12 - i).map((n) =>
  row(n, {
    ...(n === 11 ? { result: "failed", error: "Apply hook failed: server refused the rotation" } : {}),
    ...(n === 10 ? { console: null, user: "kollum", restored_from: 4 } : {}),
    ...(n === 1 ? { changes: [] } : {}),
  }),
);
const LINES = [
  { label: "Game Name", value: '"Night Ops"', before: '"Open Lobby"', changed: true },
  { label: "Password Lock", value: "none", before: null, changed: false },
  { label: "Round Time", value: "15 min.", before: "10 min.", changed: true },
  ...Array.from({ length: 14 }, (_, i) => ({ label: `Setting ${i}`, value: "on", before: null, changed: false })),
  { label: "game 3", value: null, before: "Deathmatch on Saltmarsh Pumpworks", changed: true },
];
const ENTRY = { ...ENTRIES[1], lines: LINES };

// The shown rows of the list: index, the five cells, top.
const listRows = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll("#menu .history-row")]
      .filter((r) => !r.hidden)
      .map((r) => [
        Number(r.dataset.index),
        ...[...r.querySelectorAll(":scope > span[class^=history-]")].map((s) => s.textContent),
        Math.round(r.getBoundingClientRect().top),
      ]),
  );
const text = (page, selector) => page.evaluate((s) => document.querySelector(s)?.textContent ?? null, selector);

export const tests = [
  {
    name: "history: the room's hint, only from a host that has a history",
    async run({ page, harnessUrl }) {
      await page.goto(harnessUrl);
      await apply(page, { page: "room", selected: 0 });
      assert.equal(await page.locator(".history-hint").isVisible(), false, "an older host: no hint");
      await apply(page, { page: "room", selected: 0, history_page: "history" });
      assert.equal(await page.locator(".history-hint").isVisible(), true);
      assert.equal(await text(page, ".history-hint"), "R1History");
      // The keyboard's key for R1 rides along, shown while the input mode is the keyboard.
      assert.equal(await page.locator(".history-hint").getAttribute("data-key"), "E");
      assert.deepEqual(await click(page, ".history-hint"), [{ action: "history" }]);
    },
  },
  {
    name: "history: the list newest first in local time, scrolled, and what it sends",
    timezoneId: "Asia/Kolkata",
    async run({ page, harnessUrl, screenshot }) {
      await page.goto(harnessUrl);
      await apply(page, { page: "history", selected: 1, scroll: 0, history: { entries: ENTRIES } });
      assert.equal(await page.evaluate(() => document.querySelector("#title").dataset.text ?? null), "HISTORY");
      const shown = await listRows(page);
      assert.equal(shown.length, 8, "the content's eight at a time");
      assert.deepEqual(shown[0], [
        0,
        "12",
        "01-03-2027 17:35",
        "yrn · console a1b2c3d4",
        "Applied",
        "Round Time 21 → 22 min.",
        138,
      ]);
      assert.deepEqual(shown[1].slice(1, 6), [
        "11",
        "01-03-2027 16:35",
        "yrn · console a1b2c3d4",
        "Failed",
        "Apply hook failed: server refused the rotation · Round Time 20 → 21 min.",
      ]);
      assert.deepEqual(shown[2].slice(3, 5), ["kollum · host", "Applied (restore of 4)"]);
      assert.equal(shown[7][6], 138 + 7 * 40);
      assert.equal(await page.evaluate(() => document.querySelector(".history-row.selected").dataset.index), "1");
      assert.equal(await text(page, "#description"), `${ENTRIES[1].error} · ${ENTRIES[1].changes[0]}`);
      assert.equal(await page.locator(".history-scroll").isVisible(), true);
      await page.evaluate(() => document.fonts.ready);
      await screenshot("history-list");

      // Scrolled to its end: the oldest entry shows last.
      await apply(page, { page: "history", selected: 11, scroll: 4, history: { entries: ENTRIES } });
      const end = await listRows(page);
      assert.deepEqual(
        end.map((r) => r[0]),
        [4, 5, 6, 7, 8, 9, 10, 11],
      );
      assert.deepEqual(end[7].slice(1, 2).concat(end[7].slice(5)), ["1", "the oldest entry kept", 138 + 7 * 40]);

      // The wheel scrolls, a click opens a row.
      await page.mouse.move(640, 300);
      await sent(page);
      await page.mouse.wheel(0, -100);
      assert.deepEqual(await sent(page), [{ action: "scroll", index: 3 }]);
      assert.deepEqual(await click(page, "#menu .history-row[data-index='6']"), [{ action: "activate", index: 6 }]);

      // An empty history says so.
      await apply(page, { page: "history", selected: 0, scroll: 0, history: { entries: [] } });
      assert.equal(await page.locator(".history-empty").isVisible(), true);
      assert.deepEqual(await listRows(page), []);
    },
  },
  {
    name: "history: one entry's settings beside what they were, and the restore's confirmation",
    async run({ page, harnessUrl, screenshot }) {
      await page.goto(harnessUrl);
      await apply(page, { page: "history-entry", selected: 0, scroll: 0, history_entry: ENTRY });
      assert.equal(await page.evaluate(() => document.querySelector("#title").dataset.text ?? null), "ENTRY 11");
      assert.equal(await text(page, ".history-about"), "01-03-2027 11:05   yrn · console a1b2c3d4   Failed");
      const lines = () =>
        page.evaluate(() =>
          [...document.querySelectorAll(".history-line")]
            .filter((l) => !l.hidden)
            .map((l) => [...l.children].map((c) => c.textContent).concat(l.classList.contains("changed"))),
        );
      const first = await lines();
      assert.equal(first.length, 10, "the content's ten lines at a time");
      assert.deepEqual(first.slice(0, 3), [
        ["Game Name", '"Night Ops"', 'was "Open Lobby"', true],
        ["Password Lock", "none", "", false],
        ["Round Time", "15 min.", "was 10 min.", true],
      ]);
      assert.equal(
        await page.evaluate(() => document.querySelector(".menu-row.selected .row-label").textContent),
        "Restore these settings",
      );
      assert.match(await text(page, "#description"), /Nothing is applied until you choose Apply/);
      await page.evaluate(() => document.fonts.ready);
      await screenshot("history-entry");

      await apply(page, { page: "history-entry", selected: 0, scroll: 8, history_entry: ENTRY });
      const end = await lines();
      assert.deepEqual(end.at(-1), ["game 3", "", "removed", true]);
      assert.deepEqual(await click(page, ".history-restore-row"), [{ action: "activate", index: 0 }]);

      // The confirmation over the settings as they were scrolled; its rows take the selection.
      await apply(page, {
        page: "history-restore",
        selected: 1,
        scroll: 0,
        history_entry: ENTRY,
        underlay: { page: "history-entry", scroll: 8, selected: 0 },
      });
      assert.deepEqual((await lines()).at(-1), ["game 3", "", "removed", true]);
      assert.equal(
        await text(page, ".history-question"),
        "Restore the settings of entry 11? The draft they replace is kept in the history.",
      );
      assert.deepEqual(
        await page.evaluate(() =>
          [...document.querySelectorAll(".history-confirm .menu-row")].map((r) => [
            r.querySelector(".row-label").textContent,
            r.classList.contains("selected"),
          ]),
        ),
        [
          ["Restore", false],
          ["Cancel", true],
        ],
      );
      assert.equal(await page.evaluate(() => document.querySelector(".history-restore-row").inert), true);
      await screenshot("history-confirm");
      assert.deepEqual(await click(page, ".history-confirm .menu-row[data-index='0']"), [
        { action: "activate", index: 0 },
      ]);
    },
  },
];
