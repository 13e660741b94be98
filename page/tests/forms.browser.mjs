// The form screens and the text editor in the real browser: built from session states through
// the state model and the main render, updated in place, their geometry, and the actions that
// clicks and typing send.
import assert from "node:assert/strict";
import { sessionState } from "./session-state.mjs";

const DRAFT = {
  name: "Night shift",
  password_length: 3,
  condition: 3,
  comment: `Bring a friend. Long words wrap too: ${"x".repeat(90)}`,
  briefing_minutes: 5,
  tdm: { minutes: 10, rounds: 3, tickets: 250 },
  common: {
    max_characters: 16,
    friendly_fire: true,
    lock_on: false,
    enemy_nametags: true,
    silent_mode: false,
    auto_assign_teams: true,
    switch_positions: false,
    team_kill_limit: 0,
    idle_minutes: 10,
    weapon_mask: [0],
  },
};

let revision = 0;
// Each state a new revision, so that every one is drawn; `fields` override, `draft` merges.
function state(fields = {}, draft = {}) {
  revision += 1;
  return sessionState({ revision, context: revision, ...fields, draft: { ...DRAFT, ...draft } });
}

const apply = (page, fields, draft) => page.evaluate((s) => window.__render.apply(s), state(fields, draft));
const sent = (page) => page.evaluate(() => window.__render.sent.splice(0));
const rect = (page, selector) =>
  page.evaluate((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return [r.x, r.y, r.width, r.height].map((v) => Math.round(v * 1000) / 1000);
  }, selector);
const centre = async (page, selector) => {
  const [x, y, w, h] = await rect(page, selector);
  return [x + w / 2, y + h / 2];
};
// A real click at the element's centre; returns what the click alone sent (the pointer's way
// there may select rows on its own).
const click = async (page, selector) => {
  await page.mouse.move(...(await centre(page, selector)));
  await sent(page);
  await page.mouse.down();
  await page.mouse.up();
  return sent(page);
};
// Layout rounds to 1/64 px.
const near = (actual, expected, message) =>
  assert.ok(
    actual.length === expected.length && actual.every((v, i) => Math.abs(v - expected[i]) <= 1 / 64),
    `${message ?? ""} ${actual} ≉ ${expected}`,
  );

// Row index, label, value text, disabled, top, for every shown menu row.
const rows = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll("#menu .menu-row")]
      .filter((row) => row.getClientRects().length > 0)
      .map((row) => [
        Number(row.dataset.index),
        row.querySelector(".row-label").textContent,
        row.querySelector(".row-value").textContent,
        row.disabled,
        row.getBoundingClientRect().top,
      ]),
  );

// Waits until every bitmap caption and icon of the screen has been drawn.
const drawn = (page, selector) =>
  page.waitForFunction(
    (s) => [...document.querySelectorAll(s)].every((host) => host.querySelector("canvas")),
    selector,
  );

export const tests = [
  {
    name: "room: rows, password dots, condition, comment and clicks",
    async run({ page, harnessUrl, screenshot }) {
      await page.goto(harnessUrl);
      await apply(page, { page: "room", selected: 1 }, { password_length: 0 });
      assert.deepEqual(await rows(page), [
        [0, "Game Name", "Night shift", false, 138],
        [1, "Password Lock", "", false, 178],
        [2, "Conditions", "Everyone Welcome", false, 218],
        [3, "Comment", "", false, 258],
        [4, "Next", "", false, 456],
      ]);
      const dots = () =>
        page.evaluate(() => {
          const mask = document.querySelector(".password-mask");
          return [mask.childElementCount, mask.querySelectorAll(":scope > i.password-dot").length];
        });
      assert.deepEqual(await dots(), [0, 0], "an empty password box");
      const first = await page.evaluateHandle(() => document.querySelector("#menu .menu-row"));

      await apply(page, { page: "room", selected: 1 }, { password_length: 3 });
      assert.deepEqual(await dots(), [3, 3]);
      await apply(page, { page: "room", selected: 1 }, { password_length: 5 });
      assert.deepEqual(await dots(), [5, 5]);
      assert.ok(await page.evaluate((row) => row.isConnected, first), "updated in place, not rebuilt");

      // The selected password row draws larger dots without shadow, centred 2 apart.
      const dotBoxes = await page.evaluate(() =>
        [...document.querySelectorAll(".password-dot")].map((dot) => {
          const r = dot.getBoundingClientRect();
          return [Math.round(r.x * 1000) / 1000, Math.round(r.width * 1000) / 1000, getComputedStyle(dot).boxShadow];
        }),
      );
      dotBoxes.forEach(([, width, shadow]) => {
        near([width], [26.667], "dot size");
        assert.equal(shadow, "none");
      });
      // Each edge snaps to 1/64 px, so their distance may be off by two steps.
      assert.ok(Math.abs(dotBoxes[1][0] - dotBoxes[0][0] - 28.667) <= 2 / 64, "dots 2 apart");

      await drawn(page, ".row-icon:not([data-icon=next])");
      assert.deepEqual(
        await page.evaluate(() =>
          [...document.querySelectorAll(".row-icon")].map((icon) => icon.dataset.sprite ?? null),
        ),
        ["key0", "condition3", null],
      );

      // The comment box: left 32, top 40 within the row, 64 narrower, 120 high, clipped.
      const [rowX, rowY, rowW] = await rect(page, ".comment-row");
      assert.deepEqual(await rect(page, ".comment-row > .comment"), [rowX + 32, rowY + 40, rowW - 64, 120]);
      assert.equal(await page.evaluate(() => document.querySelector(".comment").textContent), DRAFT.comment);
      assert.ok((await page.evaluate(() => window.__render.chrome.commentLineCount())) >= 2, "the long word wraps");
      await page.evaluate(() => document.fonts.ready);
      await screenshot("form-room");

      // A row click activates; nothing here is a value row.
      assert.deepEqual(await click(page, "#menu .menu-row[data-index='2'] .row-label"), [
        { action: "activate", index: 2 },
      ]);

      await apply(page, { page: "room", selected: 3 }, { password_length: 5, condition: 9, comment: "Short" });
      assert.equal(await page.evaluate(() => document.querySelector(".comment").textContent), "Short");
      assert.equal(await page.evaluate(() => window.__render.chrome.commentLineCount()), 1);
      assert.equal((await rows(page))[2][2], "", "a condition out of range has no name");
    },
  },
  {
    name: "settings: disabled rows, rule summary and the pages shown as settings",
    async run({ page, harnessUrl, screenshot }) {
      await page.goto(harnessUrl);
      await apply(page, { page: "settings", selected: 1 });
      assert.deepEqual(await rows(page), [
        [0, "Common Settings", "", false, 138],
        [1, "Team Deathmatch", "", false, 170],
        [2, "Apply", "", false, 456],
      ]);
      const summary = () =>
        page.evaluate(() => {
          const root = document.querySelector(".rule-summary");
          return [
            root.classList.contains("selected"),
            [...root.querySelectorAll(":scope > span > .summary-caption")].map((c) => c.dataset.text),
            [...root.querySelectorAll(":scope > span > b")].map((b) => b.textContent),
          ];
        });
      assert.deepEqual(await summary(), [true, ["TIME(min.)", "ROUNDS", "TICKETS"], ["10", "3", "250"]]);
      assert.deepEqual(await rect(page, ".rule-summary"), [574, 170, 576, 34]);
      await drawn(page, ".summary-caption");
      await page.evaluate(() => document.fonts.ready);
      await screenshot("form-settings");

      await apply(page, { page: "settings", selected: 0 }, { briefing_minutes: null, tdm: null });
      assert.deepEqual(
        (await rows(page)).map((row) => row[3]),
        [true, true, false],
      );
      assert.deepEqual(await summary(), [false, ["TIME(min.)", "ROUNDS", "TICKETS"], ["—", "—", "—"]]);

      // Another page without a screen of its own shows "settings", disabled as it was built.
      await apply(page, { page: "somewhere", selected: 2 }, { briefing_minutes: 5, tdm: null });
      assert.deepEqual(
        (await rows(page)).map((row) => row.slice(0, 2).concat(row[3])),
        [
          [0, "Common Settings", false],
          [1, "Team Deathmatch", true],
          [2, "Apply", false],
        ],
      );
      await apply(page, { page: "somewhere", selected: 2 });
      assert.deepEqual(
        (await rows(page)).map((row) => row[3]),
        [false, true, false],
        'updated on "settings" only',
      );
      assert.deepEqual((await summary())[2], ["10", "3", "250"], "the summary follows the state everywhere");
    },
  },
  {
    name: "tdm: values with units, summary, value rows and their arrows",
    async run({ page, harnessUrl, screenshot }) {
      await page.goto(harnessUrl);
      await apply(page, { page: "tdm", selected: 1 });
      assert.deepEqual(await rows(page), [
        [3, "Common Settings", "", false, 138],
        [0, "Round Time", "10min.", false, 204],
        [1, "Number of Rounds", "3times", false, 238],
        [2, "Starting Number of Tickets", "250tickets", false, 272],
        [4, "Apply", "", false, 456],
      ]);
      assert.equal(await page.evaluate(() => document.querySelector(".tdm-heading").textContent), "Team Deathmatch");
      assert.deepEqual(
        await page.evaluate(() => [...document.querySelectorAll(".rule-summary b")].map((b) => b.textContent)),
        ["10", "3", "250"],
      );
      assert.ok(await page.evaluate(() => document.querySelector(".rule-summary").classList.contains("selected")));
      assert.deepEqual(
        await page.evaluate(() =>
          [...document.querySelectorAll(".tdm-field[data-index='0'] .value-arrow")].map((a) => [
            a.className,
            a.getAttribute("role"),
            a.getAttribute("aria-label"),
          ]),
        ),
        [
          ["value-arrow decrease", "button", "decrease Round Time"],
          ["value-arrow increase", "button", "increase Round Time"],
        ],
      );
      // Arrows 48 × 40 at top -3, at 612 and 922 within the row; the row 1034 × 34 at left 126.
      assert.deepEqual(await rect(page, ".tdm-field[data-index='2']"), [126, 272, 1034, 34]);
      assert.deepEqual(await rect(page, ".tdm-field[data-index='2'] .decrease"), [126 + 612, 269, 48, 40]);
      assert.deepEqual(await rect(page, ".tdm-field[data-index='2'] .increase"), [126 + 922, 269, 48, 40]);
      await drawn(page, ".summary-caption");
      await page.evaluate(() => document.fonts.ready);
      await screenshot("form-tdm");

      const clicks = [];
      for (const target of [
        ".tdm-field[data-index='2'] .row-label",
        ".tdm-field[data-index='2'] .decrease",
        ".tdm-field[data-index='0'] .increase",
        ".expanded-apply .row-label",
      ]) {
        clicks.push(...(await click(page, target)));
      }
      assert.deepEqual(clicks, [
        { action: "select", index: 2 },
        { action: "decrease", index: 2 },
        { action: "increase", index: 0 },
        { action: "activate", index: 4 },
      ]);

      // Without tdm the value rows keep what they showed; the rows keep their built states.
      await apply(page, { page: "tdm", selected: 1 }, { tdm: null, briefing_minutes: null });
      assert.deepEqual(
        (await rows(page)).map((row) => [row[0], row[2], row[3]]),
        [
          [3, "", false],
          [0, "10min.", false],
          [1, "3times", false],
          [2, "250tickets", false],
          [4, "", false],
        ],
      );
    },
  },
  {
    name: "common: the list at scroll 5, values, scroll bar and clicks",
    async run({ page, harnessUrl, screenshot }) {
      await page.goto(harnessUrl);
      await apply(page, { page: "common", selected: 9, scroll: 5 });
      const shown = await rows(page);
      assert.deepEqual(
        shown.map((row) => [row[0], row[4]]),
        [5, 6, 7, 8, 9, 10, 11, 12, 13].map((m) => [m, 138 + (m - 5) * 34]),
      );
      near(await rect(page, ".common-scroll > i"), [1186, 148 + 77.619, 8, 139.714], "thumb");
      assert.deepEqual(await rect(page, ".common-rows"), [0, 138, 1280, 306]);

      const values = () =>
        page.evaluate(() =>
          Object.fromEntries(
            [...document.querySelectorAll(".common-field")].map((row) => [
              row.dataset.index,
              [row.querySelector(".row-value").textContent, row.disabled],
            ]),
          ),
        );
      const all = await values();
      assert.deepEqual(
        [1, 2, 17, 18, 19, 20].map((m) => all[m]),
        [
          ["16 Players", false],
          ["5min.", false],
          ["Disable", false],
          ["10min.", false],
          ["Disable", false],
          ["", true],
        ],
      );
      await page.evaluate(() => document.fonts.ready);
      await screenshot("form-common");

      const clicks = [];
      // Row 13 is always disabled.
      for (const target of [10, "9'] .increase", "5'] .decrease", 13].map((m) =>
        typeof m === "number" ? `.common-field[data-index='${m}'] .row-label` : `.common-field[data-index='${m}`,
      )) {
        clicks.push(...(await click(page, target)));
      }
      assert.deepEqual(clicks, [
        { action: "select", index: 10 },
        { action: "increase", index: 9 },
        { action: "decrease", index: 5 },
      ]);
      assert.deepEqual(await rect(page, ".common-field[data-index='9'] .increase"), [
        118 + 998,
        138 + 4 * 34 - 3,
        48,
        40,
      ]);

      await apply(
        page,
        { page: "common", selected: 20, scroll: 12 },
        { common: { ...DRAFT.common, weapon_mask: [1] } },
      );
      const enabled = await values();
      assert.deepEqual(
        [enabled[19], enabled[20]],
        [
          ["Enable", false],
          ["", false],
        ],
      );
      assert.deepEqual(await click(page, ".common-field[data-index='20'] .row-label"), [
        { action: "activate", index: 20 },
      ]);

      await apply(page, { page: "common", selected: 2, scroll: 0 }, { common: null });
      const bare = await values();
      assert.deepEqual(
        Object.keys(bare).filter((m) => !bare[m][1]),
        ["2", "20"],
      );
    },
  },
  {
    name: "editor: opens over the room, keys, legend, typing and closing",
    async run({ page, harnessUrl, screenshot }) {
      await page.goto(harnessUrl);
      const keys = Array.from({ length: 45 }, (_, i) => ({
        label: i < 26 ? String.fromCharCode(65 + i) : i < 40 ? String(i - 26) : ["Aa", "Sym", "←", "→", "OK"][i - 40],
        enabled: i !== 30,
      }));
      const editor = { field: 1, text: "secret", start: 2, end: 4, revision: 7, key: 12, keys };
      await apply(page, { page: "room", selected: 1 }, {});
      await page.evaluate(() => window.focus());
      await apply(page, { page: "room", selected: 1, editor }, {});
      const read = () =>
        page.evaluate(() => {
          const field = document.querySelector("#edit-value");
          return {
            open: document.querySelector("#editor").open,
            modal: document.querySelector("#editor").matches(":modal"),
            label: document.querySelector("#edit-label").textContent,
            labelFor: document.querySelector("#edit-label").htmlFor,
            maxLength: field.maxLength,
            text: field.value,
            selection: [field.selectionStart, field.selectionEnd],
            focused: document.activeElement === field,
          };
        });
      assert.deepEqual(await read(), {
        open: true,
        modal: false,
        label: "Password Lock",
        labelFor: "edit-value",
        maxLength: 15,
        text: "secret",
        selection: [2, 4],
        focused: true,
      });
      const structure = await page.evaluate(() => {
        const field = document.querySelector("#edit-value");
        const grid = document.querySelector("#osk-grid");
        const keys = [...grid.children];
        return {
          order: [...document.querySelector("#editor").children].map((child) => child.id),
          field: [
            field.tagName,
            field.getAttribute("autocomplete"),
            field.spellcheck,
            field.getAttribute("autocorrect"),
          ],
          grid: [grid.getAttribute("role"), grid.getAttribute("aria-label"), keys.length],
          tabbable: keys.filter((key) => key.tabIndex !== -1).length,
          selected: keys
            .filter((key) => key.classList.contains("selected"))
            .map((key) => [key.dataset.index, key.getAttribute("aria-pressed")]),
          pressedFalse: keys.filter((key) => key.getAttribute("aria-pressed") === "false").length,
          disabled: keys.filter((key) => key.disabled).map((key) => key.dataset.index),
          texts: [keys[0].textContent, keys[44].textContent],
          legend: [...document.querySelectorAll("#osk-legend > button")].map((b) => [
            b.dataset.action,
            b.querySelector(".legend-icon").className,
            b.querySelector(".legend-icon").textContent,
            b.querySelector(".legend-word").textContent,
          ]),
        };
      });
      assert.deepEqual(structure, {
        order: ["edit-label", "editor-keys-hint", "edit-value", "osk-grid", "osk-legend"],
        field: ["TEXTAREA", "off", false, "off"],
        grid: ["group", "On-screen keyboard", 45],
        tabbable: 0,
        selected: [["12", "true"]],
        pressedFalse: 44,
        disabled: ["30"],
        texts: ["A", "OK"],
        legend: [
          ["back", "legend-icon circle", "○", "Back"],
          ["space", "legend-icon triangle", "△", "Space"],
          ["erase_back", "legend-icon square", "□", "Backspace"],
          ["shift", "legend-icon select", "▭", "Shift"],
          ["finish", "legend-icon start", "▸", "Enter"],
        ],
      });
      assert.deepEqual(await rect(page, "#editor"), [660, 170, 500, 320]);
      assert.deepEqual(await rect(page, "#edit-value"), [675, 210, 470, 70]);
      assert.deepEqual(await rect(page, "#osk-grid"), [660, 290, 500, 200]);
      assert.deepEqual(await rect(page, "#osk-grid > [data-index='0']"), [661, 291, 48, 38]);
      assert.deepEqual(await rect(page, "#osk-grid > [data-index='40']"), [661, 451, 98, 38]);
      // The legend sits just under the keys, clear of the field's description line below.
      assert.deepEqual(await rect(page, "#osk-legend > [data-action='erase_back']"), [860, 492, 120, 30]);
      const legendBottom = await page.evaluate(
        () => document.querySelector("#osk-legend").getBoundingClientRect().bottom,
      );
      const descriptionTop = (await rect(page, "#description"))[1];
      assert.ok(
        legendBottom <= descriptionTop,
        `the legend (to ${legendBottom}) reaches the description (${descriptionTop})`,
      );
      await page.evaluate(() => document.fonts.ready);
      await screenshot("form-editor");

      // In keyboard input mode the legend names keys: those that act in the focused edit field,
      // else the editor's key table; the pad's buttons are hidden.
      const shown = () =>
        page.evaluate(() =>
          [...document.querySelectorAll("#osk-legend > button")].map((b) =>
            [...b.children]
              .filter((child) => child.getClientRects().length > 0)
              .map((child) => child.textContent)
              .join(" "),
          ),
        );
      const hint = () =>
        page.evaluate(() =>
          [...document.querySelectorAll("#editor-keys-hint > span")]
            .filter((span) => span.getClientRects().length > 0)
            .map((span) => span.textContent),
        );
      await page.evaluate(() => {
        document.documentElement.dataset.inputMode = "keyboard";
      });
      assert.deepEqual(await shown(), ["Esc Back", "Space Space", "⌫ Backspace", "Shift Shift", "Enter Enter"]);
      assert.deepEqual(await hint(), ["Tab: on-screen keyboard"]);
      await screenshot("form-editor-keyboard");
      await page.keyboard.press("Tab");
      assert.deepEqual(await shown(), ["Esc Back", "V Space", "Z Backspace", "Space Shift", "Enter Enter"]);
      assert.deepEqual(await hint(), ["Shift+Tab: type in the field"]);
      const legendBox = await page.evaluate(() => {
        const box = document.querySelector("#osk-legend").getBoundingClientRect();
        const words = [...document.querySelectorAll("#osk-legend .legend-word")].map((w) => w.getBoundingClientRect());
        return { right: box.right, inside: words.every((w) => w.right <= box.right && w.left >= box.left) };
      });
      assert.ok(legendBox.inside, "every legend word fits the legend's 500 pixels");
      await screenshot("form-editor-keyboard-grid");
      await page.keyboard.press("Shift+Tab");
      await page.evaluate(() => {
        delete document.documentElement.dataset.inputMode;
      });
      assert.deepEqual(await shown(), ["○ Back", "△ Space", "□ Backspace", "▭ Shift", "▸ Enter"]);

      // Typing and pasting go out as actions; the field keeps the host's text.
      await sent(page);
      await page.keyboard.type("Q");
      await page.keyboard.press("Backspace");
      await page.keyboard.press("Enter");
      assert.equal((await read()).text, "secret");
      assert.deepEqual(
        (await sent(page)).filter((action) => action.action !== "caret"),
        [{ action: "insert", text: "Q" }, { action: "erase_back" }, { action: "finish" }],
      );
      const clicks = [];
      // Key 30 is disabled.
      for (const target of [
        "#osk-grid > [data-index='3']",
        "#osk-grid > [data-index='30']",
        "#osk-legend > [data-action='erase_back']",
        "#osk-legend > [data-action='finish'] .legend-icon",
      ]) {
        clicks.push(...(await click(page, target)));
      }
      // Moving over the focused key 12 sends nothing, over key 13 "key_select".
      await page.mouse.move(...(await centre(page, "#osk-grid > [data-index='12']")));
      await page.mouse.move(...(await centre(page, "#osk-grid > [data-index='13']")));
      clicks.push(...(await sent(page)));
      assert.deepEqual(clicks, [
        { action: "key_activate", index: 3 },
        { action: "erase_back" },
        { action: "finish" },
        { action: "key_select", index: 13 },
      ]);

      // A new state moves the key focus, the text and the selection; the comment field is longer.
      await apply(
        page,
        { page: "room", selected: 3, editor: { ...editor, field: 3, text: "hello there", start: 5, end: 5, key: 44 } },
        {},
      );
      const after = await read();
      assert.deepEqual(
        [after.label, after.maxLength, after.text, after.selection],
        ["Comment", 127, "hello there", [5, 5]],
      );
      assert.deepEqual(
        await page.evaluate(() =>
          [...document.querySelectorAll("#osk-grid > .selected")].map((key) => key.dataset.index),
        ),
        ["44"],
      );

      await apply(page, { page: "room", selected: 3 }, {});
      const closed = await read();
      assert.deepEqual([closed.open, closed.text], [false, ""]);
      // Opened again, the grid is the same 45 keys.
      const grid = await page.evaluateHandle(() => document.querySelector("#osk-grid > button"));
      await apply(page, { page: "room", selected: 0, editor: { ...editor, field: 0, text: "", start: 0, end: 0 } }, {});
      assert.deepEqual(await read().then((r) => [r.open, r.label, r.maxLength]), [true, "Game Name", 16]);
      assert.ok(await page.evaluate((key) => key.isConnected, grid), "the key grid is made once");
    },
  },
];
