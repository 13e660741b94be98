// Catalog pages, the rotation table and the overlays drawn from the built-in content through
// the real state model and main render: one screenshot per layout, and the geometry the layout
// report sends to the host compared with the positions the layouts give.
import assert from "node:assert/strict";
import { sessionState } from "./session-state.mjs";

const rotation = [
  { rule: 0, map: 3, vossel: false },
  { rule: 1, map: 1, vossel: true },
  { rule: 7, map: 2, vossel: false },
  { rule: 1, map: 16, vossel: false },
  { rule: 0, map: 9, vossel: true },
  { rule: 1, map: 13, vossel: false },
  { rule: 0, map: 6, vossel: false },
  { rule: 1, map: 4, vossel: false },
];

let revision = 0;
// A fresh revision every time, on a host clock in step with the local one.
function state(fields) {
  revision += 1;
  const now = Date.now();
  return sessionState({ revision, epoch: now - 10_000, server_time: now, rotation, ...fields });
}

// Applies a state and waits until every bitmap lettering in the menu is drawn and two frames
// have passed (the picker's rows are placed by the frame loop).
async function show(page, fields) {
  await page.evaluate((s) => window.__render.apply(s), state(fields));
  await page.waitForFunction(() =>
    [...document.querySelectorAll("#menu [data-bitmap]")].every(
      (e) => e.querySelector("canvas") || e.dataset.text === "",
    ),
  );
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

const report = (page) => page.evaluate(() => window.__render.layoutReport());
const rowsOf = (r) => r.rows.map((row) => [Number(row.index), row.rect]);
const rects = (page, selector) =>
  page.evaluate(
    (s) =>
      [...document.querySelectorAll(s)]
        .filter((e) => e.getClientRects().length > 0)
        .map((e) => {
          const b = e.getBoundingClientRect();
          return [Math.round(b.x), Math.round(b.y), Math.round(b.width), Math.round(b.height)];
        }),
    selector,
  );
const texts = (page, selector) =>
  page.evaluate(
    (s) => [...document.querySelectorAll(s)].filter((e) => e.getClientRects().length > 0).map((e) => e.textContent),
    selector,
  );

async function open(page, harnessUrl) {
  await page.goto(harnessUrl);
  await page.waitForFunction(() => window.__render && document.querySelector("#clock canvas"));
}

export const tests = [
  {
    name: "rule list and map list as plain lists, with the map preview and dimensions",
    async run({ page, harnessUrl, screenshot }) {
      await open(page, harnessUrl);
      await show(page, { page: "catalog/rules", selected: 1 });
      let r = await report(page);
      assert.equal(r.picker, null);
      assert.deepEqual(
        rowsOf(r),
        [0, 1, 2, 3, 4, 5, 6].map((w) => [w, [178, 138 + 40 * w, 450, 40]]),
      );
      assert.deepEqual(await texts(page, "#menu .catalog-heading"), ["SELECT RULE"]);
      await screenshot("catalog-rules");
      // Choices disable every other row, links included, until the host offers all again.
      await show(page, { page: "catalog/rules", selected: 2, choices: [0, 2] });
      r = await report(page);
      assert.deepEqual(
        r.rows.slice(0, 4).map((row) => row.disabled),
        [false, true, false, true],
      );
      await show(page, { page: "catalog/rules", selected: 2 });
      r = await report(page);
      assert.deepEqual(
        r.rows.slice(0, 4).map((row) => row.disabled),
        [false, false, false, false],
      );

      await show(page, { page: "catalog/maps-1", selected: 2, scroll: 1 });
      r = await report(page);
      assert.deepEqual(
        rowsOf(r),
        [1, 2, 3, 4, 5, 6, 7].map((w) => [w, [630, 138 + 40 * (w - 1), 498, 40]]),
      );
      // At rest beside no rotation row: 130 + 43.
      assert.deepEqual(await rects(page, "#menu > .map-preview"), [[353, 173, 288, 152]]);
      const dims = await page.evaluate(() =>
        [...document.querySelectorAll("#menu > .map-dimensions > span")].map((e) => [e.dataset.text, e.style.top]),
      );
      const [h, d, w] = await page.evaluate(() => window.__render.content.mapById(3).dimensions);
      assert.deepEqual(dims, [
        [`H:${h}`, "95px"],
        [`D:${d}`, "108px"],
        [`W:${w}`, "121px"],
        ["IRONVALE FOUNDRY", "138px"],
      ]);
      assert.deepEqual(await texts(page, "#more-details:not([hidden]) .more-details-text"), ["View Map layout "]);
      await screenshot("catalog-maps");
    },
  },
  {
    name: "rule and map pickers slide over the dimmed rotation table",
    async run({ page, harnessUrl, screenshot }) {
      await open(page, harnessUrl);
      // The rules picker over rotation row 2 (slot 2): row 1 rests on that slot.
      await show(page, { page: "catalog/rules", selected: 1, rotation_frame: { selected: 2, scroll: 0 } });
      let r = await report(page);
      assert.equal(r.picker.anchor, 2);
      assert.equal(r.picker.count, 12);
      assert.deepEqual(r.body, [0, 134, 1280, 280]);
      const rules = Object.fromEntries(rowsOf(r));
      assert.deepEqual(rules[1], [176, 134 + 80, 456, 40]);
      assert.deepEqual(rules[0], [176, 134 + 40, 456, 40]);
      assert.equal(r.rows.length, 7);
      const size = await page.evaluate(() => document.querySelector('.catalog-row[data-index="1"]').style.fontSize);
      assert.equal(size, "28.6875px");
      // The table underneath: the edited row at full opacity with its rule cell hidden.
      const dim = await page.evaluate(() => {
        const rows = [...document.querySelectorAll(".picker-table .rotation-row")];
        return [rows[2].style.opacity, rows[1].style.opacity, rows[2].querySelector(".rotation-rule").style.visibility];
      });
      assert.deepEqual(dim, ["1", "0.15", "hidden"]);
      await screenshot("catalog-rules-picker");

      // The map picker over rotation row 6 on slot 6: preview and dimensions above it.
      await show(page, { page: "catalog/maps-1", selected: 0, rotation_frame: { selected: 6, scroll: 0 } });
      r = await report(page);
      assert.equal(r.picker.map, true);
      assert.deepEqual(Object.fromEntries(rowsOf(r))[0], [644, 134 + 240, 456, 40]);
      assert.deepEqual(await rects(page, "#menu > .map-preview"), [[353, 222, 288, 152]]);
      assert.equal(await page.evaluate(() => document.querySelector("#menu > .map-dimensions").style.top), "222px");
      const cells = await page.evaluate(() => {
        const row = document.querySelectorAll(".picker-table .rotation-row")[6];
        return [row.querySelector(".rotation-rule").textContent, row.querySelector(".rotation-map").style.visibility];
      });
      assert.deepEqual(cells, ["Team Deathmatch", "hidden"]);
      await screenshot("catalog-maps-picker");

      // A move down: during the slide eight rows can show, and it settles on the new row.
      const moving = state({
        page: "catalog/maps-1",
        selected: 1,
        previous_selection: 0,
        selection_direction: 1,
        rotation_frame: { selected: 3, scroll: 0 },
      });
      moving.selection_epoch = moving.server_time;
      await page.evaluate((s) => window.__render.apply(s), moving);
      await page.waitForTimeout(400);
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      r = await report(page);
      assert.deepEqual(Object.fromEntries(rowsOf(r))[1], [644, 134 + 120, 456, 40]);

      // With the desktop's animations off the slide jumps to its end: at rest in the next frame.
      await page.emulateMedia({ reducedMotion: "reduce" });
      const jump = state({
        page: "catalog/maps-1",
        selected: 2,
        previous_selection: 1,
        selection_direction: 1,
        rotation_frame: { selected: 3, scroll: 0 },
      });
      jump.selection_epoch = jump.server_time;
      await page.evaluate((s) => window.__render.apply(s), jump);
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      r = await report(page);
      const rows = Object.fromEntries(rowsOf(r));
      assert.deepEqual(
        [rows[1], rows[2], rows[3]],
        [
          [644, 134 + 80, 456, 40],
          [644, 134 + 120, 456, 40],
          [644, 134 + 160, 456, 40],
        ],
      );
    },
  },
  {
    name: "map options open under or over the edited rotation row",
    async run({ page, harnessUrl, screenshot }) {
      await open(page, harnessUrl);
      await show(page, { page: "catalog/options-1-1", selected: 1, rotation_frame: { selected: 2, scroll: 0 } });
      let r = await report(page);
      assert.deepEqual(rowsOf(r), [
        [0, [690, 254, 472, 40]],
        [1, [690, 294, 472, 40]],
        [2, [690, 334, 472, 40]],
      ]);
      assert.deepEqual(
        r.rows.map((row) => row.icon),
        [null, [1088, 298, 32, 32], [1088, 338, 32, 32]],
      );
      assert.deepEqual(r.option_label_icon_overlaps, []);
      const cells = await page.evaluate(() =>
        [...document.querySelectorAll(".picker-table .rotation-row")]
          .slice(1, 7)
          .map((row) => [
            row.querySelector(".rotation-rule").textContent,
            row.querySelector(".rotation-map").textContent,
            row.querySelector(".rotation-map").style.visibility,
          ]),
      );
      assert.deepEqual(cells, [
        ["Team Deathmatch", "Saltmarsh Pumpworks", ""],
        ["Team Deathmatch", "Saltmarsh Pumpworks", ""],
        ["Team Deathmatch", "----", "hidden"],
        ["Deathmatch", "Hollow Spire", "hidden"],
        ["Team Deathmatch", "Copperleaf Mint", "hidden"],
        ["Deathmatch", "Greywater Locks", ""],
      ]);
      await screenshot("catalog-map-options");

      await show(page, { page: "catalog/options-1-1", selected: 0, rotation_frame: { selected: 5, scroll: 0 } });
      r = await report(page);
      assert.deepEqual(
        rowsOf(r).map(([w, rect]) => [w, rect[1]]),
        [
          [0, 214],
          [1, 254],
          [2, 294],
        ],
      );
    },
  },
  {
    name: "preview, settings, rule and common lists",
    async run({ page, harnessUrl, screenshot }) {
      await open(page, harnessUrl);
      await show(page, { page: "catalog/preview-1-1", selected: 1 });
      let r = await report(page);
      assert.deepEqual(rowsOf(r), [
        [0, [126, 138, 1034, 40]],
        [1, [126, 456, 1034, 44]],
      ]);
      // Each heading stands over its column: the rule, the map and the option chosen.
      const columns = () =>
        page.evaluate(() => {
          const left = (s) => Math.round(document.querySelector(s).getBoundingClientRect().x);
          const row = ".catalog-row[data-index='0']";
          return {
            heads: [...document.querySelectorAll("#menu > .rotation-head > .preview-column")].map((e) => [
              e.textContent,
              Math.round(e.getBoundingClientRect().x),
            ]),
            cells: [`${row} > .row-label`, `${row} > .row-value`, `${row} > .preview-option`].map(left),
            option: document.querySelector(`${row} > .preview-option`).textContent,
          };
        });
      assert.deepEqual(await columns(), {
        heads: [
          ["RULE", 146],
          ["MAP", 590],
          ["OPTIONS", 950],
        ],
        cells: [146, 590, 950],
        option: "Standard Deployment",
      });
      await screenshot("catalog-preview");

      await show(page, { page: "catalog/settings-1", selected: 0 });
      r = await report(page);
      assert.deepEqual(rowsOf(r), [
        [0, [126, 138, 1034, 34]],
        [1, [126, 172, 1034, 34]],
        [2, [126, 456, 1034, 34]],
      ]);
      await screenshot("catalog-settings");

      await show(page, { page: "catalog/rule-1", selected: 1 });
      r = await report(page);
      assert.deepEqual(
        rowsOf(r),
        [0, 1, 2].map((w) => [w, [126, 204 + 34 * w, 1034, 34]]),
      );
      assert.deepEqual(await rects(page, '#menu > .menu-row[data-index="-1"]:disabled'), [[126, 138, 1034, 34]]);
      await screenshot("catalog-rule");

      await show(page, { page: "catalog/common-readonly", selected: 2, scroll: 3 });
      r = await report(page);
      assert.deepEqual(
        rowsOf(r),
        [3, 4, 5, 6, 7, 8, 9, 10, 11].map((w) => [w, [126, 138 + 34 * (w - 3), 1034, 34]]),
      );
      assert.ok(r.rows.every((row) => row.disabled));
      await screenshot("catalog-common");
    },
  },
  {
    name: "the weapon grid with restrictions, and a weapon's info over it",
    async run({ page, harnessUrl, screenshot }) {
      await open(page, harnessUrl);
      // Weapon 2 (row 3) and item bits are set; bit 0 is the restriction switch itself.
      const mask = [0b0000_0101, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 << 6, 0];
      await show(page, {
        page: "catalog/weapons-0",
        selected: 3,
        weapon_editable: true,
        draft: { ...sessionState().draft, common: { weapon_mask: mask } },
      });
      let r = await report(page);
      assert.deepEqual(
        rowsOf(r),
        [0, 1, 2, 3, 4, 5, 6, 7].map((w) => [w, [118 + (w % 5) * 209, 188 + Math.floor(w / 5) * 88, 200, 80]]),
      );
      const cells = await page.evaluate(() =>
        [...document.querySelectorAll(".catalog-row")]
          .slice(0, 4)
          .map((row) => [
            row.getAttribute("aria-label"),
            row.getAttribute("aria-pressed"),
            row.classList.contains("restricted"),
            row.querySelector(".restriction-state")?.hidden ?? null,
            row.disabled,
          ]),
      );
      assert.deepEqual(cells, [
        ["Unlock All", null, false, null, false],
        ["Lock All", null, false, null, false],
        ["Lock Vesk Courier", "false", false, true, false],
        ["Unlock Orrin Sable", "true", true, false, false],
      ]);
      assert.deepEqual(await texts(page, ".catalog-tabs > button"), ["L1", "R1"]);
      await screenshot("catalog-weapons");

      // Item 22 tests bit 118 (bit 6 of byte 14) on the Dome Pod item tab.
      await show(page, {
        page: "catalog/weapons-dp-4",
        selected: 6,
        draft: { ...sessionState().draft, common: { weapon_mask: mask } },
      });
      const item = await page.evaluate(() => {
        const row = document.querySelectorAll(".catalog-row")[6];
        return [row.getAttribute("aria-label"), row.getAttribute("aria-pressed")];
      });
      assert.deepEqual(item, ["Inspect Shock Stake", "true"]);

      await show(page, {
        page: "catalog/weapon-info-w1-0",
        selected: 0,
        underlay: { page: "catalog/weapons-0", scroll: 0, selected: 2 },
        draft: { ...sessionState().draft, common: { weapon_mask: [0b0000_0010] } },
      });
      assert.deepEqual(await rects(page, "section.weapon-info[role=dialog]"), [[200, 159, 880, 360]]);
      assert.deepEqual(await texts(page, ".weapon-info-page"), ["1/2"]);
      assert.deepEqual(await texts(page, ".weapon-info > button"), ["R1 ▶"]);
      assert.deepEqual(await texts(page, ".weapon-grades > div"), [
        "DMG  D",
        "DST  C",
        "PNT  D",
        "STB  B",
        "RLD  A",
        "LKD  A",
      ]);
      const under = await page.evaluate(() => {
        const rows = [...document.querySelectorAll(".weapon-info-background .catalog-row")];
        return [
          rows[2].classList.contains("selected"),
          rows[2].classList.contains("restricted"),
          rows[2].getAttribute("aria-label"),
        ];
      });
      assert.deepEqual(under, [true, true, "Inspect Vesk Courier"]);
      r = await report(page);
      assert.equal(r.rows.length, 8);
      await screenshot("catalog-weapon-info");
    },
  },
  {
    name: "a map's floor plan over the map list",
    async run({ page, harnessUrl, screenshot }) {
      await open(page, harnessUrl);
      await show(page, {
        page: "catalog/layout-3-0",
        selected: 0,
        underlay: { page: "catalog/maps-1", scroll: 0, selected: 2 },
      });
      assert.deepEqual(await rects(page, "section.map-layout-overlay[aria-label='Map layout']"), [[64, 56, 1152, 608]]);
      const floor = await page.evaluate(() => ({
        layers: [...document.querySelectorAll(".map-floor-drawing > .map-floor-layer")].map((e) => [
          e.className,
          Math.round(Number(getComputedStyle(e).opacity) * 128),
        ]),
        level: document.querySelector(".map-floor-controls > span").textContent,
        buttons: [...document.querySelectorAll(".map-floor-controls > button")].map((b) => [
          b.getAttribute("aria-label"),
          b.disabled,
        ]),
        caption: document.querySelector(".map-floor-caption").textContent,
        selected: document.querySelector(".map-layout-background .catalog-row.selected")?.dataset.index,
      }));
      assert.deepEqual(floor, {
        layers: [
          ["map-floor-layer", 127],
          ["map-floor-layer", 32],
          ["map-floor-layer grid", 64],
        ],
        level: "LEVEL-1",
        buttons: [
          ["Previous floor", true],
          ["Next floor", false],
        ],
        caption: "MAP\nIronvale Foundry",
        selected: "2",
      });
      assert.deepEqual(await rects(page, ".map-floor-close"), [[172, 609, 320, 40]]);
      await screenshot("catalog-map-layout");
      await page.click(".map-floor-close");
      await page.click(".map-floor-controls > button[aria-label='Next floor']");
      const sent = await page.evaluate(() => window.__render.sent.slice(-2));
      assert.deepEqual(sent, [{ action: "back" }, { action: "next-tab" }]);
    },
  },
  {
    name: "the rotation table and its actions menu",
    async run({ page, harnessUrl, screenshot }) {
      await open(page, harnessUrl);
      await show(page, { page: "rotation", selected: 2 });
      assert.equal(await report(page), null);
      const rows = await page.evaluate(() =>
        [...document.querySelectorAll(".rotation-row")]
          .filter((e) => !e.hidden)
          .map((row) => [
            row.dataset.index,
            row.style.top,
            row.querySelector(".rotation-rule").textContent,
            row.querySelector(".rotation-map").textContent,
            row.querySelector(".rotation-option").textContent,
            row.classList.contains("selected"),
          ]),
      );
      assert.deepEqual(rows, [
        ["0", "134px", "Deathmatch", "Ironvale Foundry", "", false],
        ["1", "174px", "Team Deathmatch", "Saltmarsh Pumpworks", "DP", false],
        ["2", "214px", "Unsupported rule", "Kestrel Terminal", "", true],
        ["3", "254px", "Team Deathmatch", "----", "", false],
        ["4", "294px", "Deathmatch", "Hollow Spire", "DP", false],
        ["5", "334px", "Team Deathmatch", "Copperleaf Mint", "", false],
        ["6", "374px", "Deathmatch", "Greywater Locks", "", false],
      ]);
      assert.deepEqual(await rects(page, ".rotation-scroll > i"), [[1186, 148, 8, 254]]);
      await screenshot("rotation");

      await show(page, {
        page: "catalog/actions",
        selected: 2,
        choices: [0, 2],
        underlay: { page: "rotation", scroll: 1, selected: 6 },
      });
      const menu = await page.evaluate(() => {
        const box = document.querySelector(".rotation-actions");
        return {
          box: [box.style.top, box.style.height, box.classList.contains("above")],
          items: [...box.querySelectorAll(".rotation-action")].map((row) => [
            row.textContent,
            row.hidden,
            row.style.top,
            row.classList.contains("selected"),
          ]),
          owner: document.querySelector(".rotation-row.action-owner")?.dataset.index,
          hidden: [...document.querySelectorAll(".rotation-row")]
            .slice(1, 8)
            .filter((e) => e.hidden)
            .map((e) => e.dataset.index),
          description: document.querySelector("#description").textContent,
          inert: document.querySelector(".rotation-table").inert,
          // The catalog placement for "actions" leaves the table's rows alone.
          disabled: document.querySelectorAll("#menu .menu-row:disabled").length,
        };
      });
      assert.deepEqual(menu, {
        box: ["254px", "80px", true],
        items: [
          ["Edit Game", false, "0px", false],
          ["Add Game", true, "0px", false],
          ["Delete Game", false, "40px", true],
        ],
        owner: "6",
        hidden: ["4", "5"],
        description: "Edit, add or remove games in the rotation.",
        inert: true,
        disabled: 0,
      });
      await screenshot("rotation-actions");
    },
  },
  {
    name: "composed icons: the latest request wins and the key layer's tint",
    async run({ page, harnessUrl }) {
      await open(page, harnessUrl);
      const result = await page.evaluate(async () => {
        const { setIconSprite } = window.__render;
        const host = (name) => {
          const element = document.createElement("span");
          element.dataset.name = name;
          document.body.append(element);
          return element;
        };
        const raced = host("raced");
        setIconSprite(raced, "condition", 2);
        setIconSprite(raced, "condition", 3);
        const three = host("three");
        setIconSprite(three, "condition", 3);
        const two = host("two");
        setIconSprite(two, "condition", 2);
        const key = host("key");
        setIconSprite(key, "key");
        const missing = host("missing");
        missing.textContent = "kept";
        setIconSprite(missing, "option", 9);
        const pixels = (element) => {
          const canvas = element.querySelector("canvas");
          return canvas ? [...canvas.getContext("2d").getImageData(0, 0, 32, 32).data] : null;
        };
        for (let i = 0; i < 100 && [raced, three, two, key].some((e) => !e.querySelector("canvas")); i += 1) {
          await new Promise((done) => setTimeout(done, 20));
        }
        const keyPixels = pixels(key);
        const drawn = [];
        // Opaque pixels only: the canvas keeps premultiplied colour, so faint ones read back rough.
        for (let i = 0; i < keyPixels.length; i += 4)
          if (keyPixels[i + 3] === 255) drawn.push(keyPixels.slice(i, i + 3));
        return {
          canvases: [raced, three, two, key].map((e) => e.querySelectorAll("canvas").length),
          sizes: [raced.querySelector("canvas").width, raced.querySelector("canvas").style.width],
          racedIsThree: JSON.stringify(pixels(raced)) === JSON.stringify(pixels(three)),
          twoDiffers: JSON.stringify(pixels(two)) !== JSON.stringify(pixels(three)),
          keyDrawn: drawn.length,
          keyTint: drawn.every(([, g, b]) => b === 0 && g <= 55),
          missing: [missing.textContent, missing.dataset.sprite],
        };
      });
      assert.deepEqual(result.canvases, [1, 1, 1, 1]);
      assert.deepEqual(result.sizes, [32, "100%"]);
      assert.equal(result.racedIsThree, true);
      assert.equal(result.twoDiffers, true);
      assert.ok(result.keyDrawn > 20);
      assert.equal(result.keyTint, true);
      assert.deepEqual(result.missing, ["kept", "option9"]);
    },
  },
  {
    name: "the row factory's click action, and value arrows that are no row click",
    async run({ page, harnessUrl }) {
      await open(page, harnessUrl);
      await page.evaluate(() => {
        const { chrome } = window.__render;
        const value = chrome.rowFactory("Max Players", "16", 4, 600, "", undefined, false, { click: "select" });
        const arrow = document.createElement("i");
        arrow.className = "value-arrow";
        arrow.textContent = ">";
        arrow.addEventListener("click", () => window.__render.sent.push({ action: "increase", index: 4 }));
        value.append(arrow);
        const plain = chrome.rowFactory("Apply", "", 5, 650, "");
        document.querySelector("#app").append(value, plain);
        window.__render.sent.length = 0;
        value.querySelector(".row-label").click();
        arrow.click();
        plain.click();
      });
      assert.deepEqual(await page.evaluate(() => window.__render.sent), [
        { action: "select", index: 4 },
        { action: "increase", index: 4 },
        { action: "activate", index: 5 },
      ]);
    },
  },
];
