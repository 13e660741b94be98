// The screen chrome in the real browser: scaling, clock, transfer bar, notice and titles, and
// the main render's chrome steps around a menu built by builders the chrome is created with.
import assert from "node:assert/strict";
import { sessionState } from "./session-state.mjs";

const box = (page, selector) =>
  page.evaluate((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return [r.x, r.y, r.width, r.height];
  }, selector);

const shown = (page, selector) =>
  page.evaluate((s) => getComputedStyle(document.querySelector(s)).display !== "none", selector);

const state = sessionState;

// A small content screen for a catalog page, and a catalog builder that makes its rows with the
// chrome's own row factory and counts how often it builds. The chrome is created with them, so
// they are set before the harness loads.
async function withCatalogFixture(page) {
  await page.addInitScript(() => {
    const screen = {
      layout: "maps",
      description: "Pick a map.",
      rows: [
        { label: "Quarry", description: "A deep pit.", kind: "link", details: "layout-1-0" },
        { label: "Harbour", description: "", kind: "link" },
      ],
    };
    window.__builds = 0;
    window.__fixtureBuilders = {
      content: { screenForPage: (name) => (name === "catalog/maps-9" ? screen : null) },
      catalog: {
        buildCatalogPage(record, container, rowFactory) {
          window.__builds += 1;
          if (window.__failBuilds > 0) {
            window.__failBuilds -= 1;
            throw new Error("the builder failed");
          }
          record.rows.forEach((row, i) =>
            container.append(rowFactory(row.label, "", i, 138 + 40 * i, row.description)),
          );
        },
        placeCatalogRows() {},
      },
    };
  });
}

const render = (page, fields) => page.evaluate((s) => window.__render.chrome.mainRender(s), state(fields));

export const tests = [
  {
    name: "the built page loads under its policy with the whole skeleton",
    async run({ page, pageUrl }) {
      await page.goto(pageUrl);
      assert.equal(await page.title(), "Vantelo · Server control");
      const missing = await page.evaluate(() =>
        [
          "#viewport > #game-screen > #app",
          "#app > .backdrop[aria-hidden=true]",
          "#app > #clock.clock",
          "#app > header > #title",
          "#app > header > img.microprint",
          "#app > .session-name",
          "#app > .session-lobby",
          "#app > .rail-label",
          "#app > #menu[aria-label='Create Game']",
          "#app > p#description",
          "#app > button#more-details[hidden] > img[alt=Square]",
          "#app > #help-shade[hidden]",
          "#app > dialog#tips[aria-label=Tips]:not([open]) > #tips-title + #tips-body + button#tips-close",
          "#tips-close > img[alt=Square] + img[alt=Circle]",
          "#app > dialog#editor",
          "body > #transfer[role=status][hidden] > #transfer-label + progress#transfer-progress",
        ].filter((selector) => document.querySelector(selector) === null),
      );
      assert.deepEqual(missing, []);
    },
  },
  {
    name: "the fixed labels are drawn light, readable over the scene's dark plates",
    async run({ page, harnessUrl }) {
      await page.goto(harnessUrl);
      const labels = ["session-name", "session-lobby", "rail-label"];
      await page.waitForFunction(
        (names) => names.every((name) => document.querySelector(`#app > .${name} canvas`)?.width > 0),
        labels,
      );
      const looks = await page.evaluate(
        (names) =>
          names.map((name) => {
            const host = document.querySelector(`#app > .${name}`);
            const canvas = host.querySelector("canvas");
            const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
            let brightest = 0;
            for (let i = 0; i < pixels.length; i += 4) {
              if (pixels[i + 3] > 128) brightest = Math.max(brightest, (pixels[i] + pixels[i + 1] + pixels[i + 2]) / 3);
            }
            return [name, getComputedStyle(host).filter, brightest > 120];
          }),
        labels,
      );
      assert.deepEqual(
        looks,
        labels.map((name) => [name, "none", true]),
      );
    },
  },
  {
    name: "in keyboard input mode the pad-button hints name their keys",
    async run({ page, harnessUrl }) {
      await page.goto(harnessUrl);
      const hints = () =>
        page.evaluate(() =>
          ["#more-details", "#tips-close"].map((selector) => {
            const button = document.querySelector(selector);
            return [
              selector,
              getComputedStyle(button, "::after").content,
              [...button.querySelectorAll("img")].map((img) => getComputedStyle(img).display !== "none"),
            ];
          }),
        );
      await page.evaluate(() => {
        delete document.documentElement.dataset.inputMode;
      });
      assert.deepEqual(await hints(), [
        ["#more-details", "none", [true]],
        ["#tips-close", "none", [true, true]],
      ]);
      await page.evaluate(() => {
        document.documentElement.dataset.inputMode = "keyboard";
      });
      assert.deepEqual(await hints(), [
        ["#more-details", '"Z"', [false]],
        ["#tips-close", '"Esc"', [false, false]],
      ]);
    },
  },
  {
    name: "the screen scales as one to fit the window, centred",
    viewport: { width: 1920, height: 1080 },
    async run({ page, harnessUrl, screenshot }) {
      await page.goto(harnessUrl);
      await page.waitForFunction(() => document.querySelector("#clock canvas"));
      assert.deepEqual(await box(page, "#game-screen"), [0, 0, 1920, 1080]);
      await screenshot("scale-1920x1080");
      await page.setViewportSize({ width: 1280, height: 1000 });
      await page.waitForFunction(() => document.querySelector("#game-screen").getBoundingClientRect().width === 1280);
      assert.deepEqual(await box(page, "#game-screen"), [0, 140, 1280, 720]);
      await screenshot("scale-1280x1000");
      await page.setViewportSize({ width: 640, height: 720 });
      await page.waitForFunction(() => document.querySelector("#game-screen").getBoundingClientRect().width === 640);
      assert.deepEqual(await box(page, "#game-screen"), [0, 180, 640, 360]);
    },
  },
  {
    name: "the clock shows host time and blinks in phase with the epoch",
    async run({ page, harnessUrl, screenshot }) {
      const second = Date.UTC(2026, 2, 4, 5, 6, 7);
      await page.clock.install({ time: second - 60_000 });
      await page.goto(harnessUrl);
      await page.clock.pauseAt(second);
      const clock = async () => {
        await page.waitForFunction(() => document.querySelector("#clock canvas"));
        return page.evaluate(() => {
          const host = document.querySelector("#clock");
          return [host.dataset.text, host.querySelector("canvas").style.width];
        });
      };
      const setClock = (epoch, offset) =>
        page.evaluate(([e, o]) => window.__render.chrome.setServerClock(e, o), [epoch, offset]);

      await setClock(second, 0);
      assert.deepEqual(await clock(), ["03-04-2026 05:06", "233px"]);
      await page.clock.runFor(499);
      assert.equal((await clock())[0], "03-04-2026 05:06");
      await page.clock.runFor(101);
      // The blank separator is as wide as the colon: nothing else moves.
      assert.deepEqual(await clock(), ["03-04-2026 05`06", "233px"]);
      await screenshot("clock-off-phase");
      await page.clock.runFor(400);
      assert.equal((await clock())[0], "03-04-2026 05:06");
      // Now 1,000 ms after the second; an epoch half a second later puts it in the off phase.
      await setClock(second + 500, 0);
      assert.equal((await clock())[0], "03-04-2026 05`06");
      // The host runs an hour and a quarter second ahead of this machine.
      await setClock(second, 3_600_250);
      assert.equal((await clock())[0], "03-04-2026 06:06");
      await page.clock.runFor(300);
      assert.equal((await clock())[0], "03-04-2026 06`06");
    },
  },
  {
    name: "the transfer bar follows update-progress payloads",
    async run({ page, harnessUrl, screenshot }) {
      await page.goto(harnessUrl);
      assert.equal(await shown(page, "#transfer"), false);
      const apply = (payload) =>
        page.evaluate((p) => {
          window.__render.chrome.setTransfer(p);
          const progress = document.querySelector("#transfer-progress");
          return [progress.position, document.querySelector("#transfer-label").textContent];
        }, payload);

      assert.deepEqual(await apply({ phase: "downloading", received: 1536, total: 4096 }), [
        0.375,
        "Downloading update · 2 KiB",
      ]);
      assert.equal(await shown(page, "#transfer"), true);
      const [x, y, width, height] = await box(page, "#transfer");
      assert.equal(y + height, 720 - 16, "bottom edge 16 px above the window's");
      assert.ok(Math.abs(x + width / 2 - 640) <= 0.5, "centred");
      await screenshot("transfer-37.5");

      assert.deepEqual(await apply({ phase: "idle" }), [-1, "Downloading update · 0 KiB"]);
      assert.equal(await shown(page, "#transfer"), false);
      // Without a total (a UI bundle) or with a zero total the bar is indeterminate.
      assert.deepEqual(await apply({ phase: "downloading", received: 70_000, total: null }), [
        -1,
        "Downloading update · 68 KiB",
      ]);
      assert.equal(await shown(page, "#transfer"), true);
      assert.deepEqual(await apply({ phase: "downloading", received: 512 }), [-1, "Downloading update · 1 KiB"]);
      assert.deepEqual(await apply({ phase: "downloading", received: 10, total: 0 }), [
        -1,
        "Downloading update · 0 KiB",
      ]);
    },
  },
  {
    name: "window title and notice line",
    async run({ page, harnessUrl }) {
      await page.goto(harnessUrl);
      assert.equal(await page.title(), "Vantelo · Server control");
      assert.equal(await shown(page, "#notice"), false);
      const notice = await page.evaluate(() => {
        const { chrome } = window.__render;
        chrome.setWindowTitle("yrn · host running");
        chrome.setNotice("Connection refused ".repeat(40));
        const element = document.querySelector("#notice");
        return {
          last: document.body.lastElementChild === element,
          role: element.getAttribute("role"),
          width: element.getBoundingClientRect().width,
        };
      });
      assert.equal(await page.title(), "Vantelo · yrn · host running");
      assert.equal(await shown(page, "#notice"), true);
      assert.deepEqual(notice, { last: true, role: "status", width: 1280 * 0.9 });
      await page.evaluate(() => window.__render.chrome.setNotice(""));
      assert.equal(await shown(page, "#notice"), false);
    },
  },
  {
    name: "room chrome: More Details, editor, tips panel, title and attributes",
    async run({ page, harnessUrl, screenshot }) {
      await page.goto(harnessUrl);
      await render(page, { page: "room", selected: 0 });
      const chromeState = () =>
        page.evaluate(() => ({
          data: { ...document.querySelector("#app").dataset },
          title: document.querySelector("#title").dataset.text,
          menuInert: document.querySelector("#menu").inert,
          menuChildren: document.querySelector("#menu").childElementCount,
          more: document.querySelector("#more-details").hidden,
          moreText: document.querySelector("#more-details").textContent,
          moreInert: document.querySelector("#more-details").inert,
          tips: document.querySelector("#tips").open,
          shade: document.querySelector("#help-shade").hidden,
          body: document.querySelector("#tips-body").textContent,
        }));
      const room = await chromeState();
      assert.deepEqual(room.data, { selection: "0", page: "room", layout: "", rotationPicker: "false" });
      assert.deepEqual(
        {
          title: room.title,
          menuInert: room.menuInert,
          more: room.more,
          moreText: room.moreText,
          tips: room.tips,
          shade: room.shade,
        },
        { title: "CREATE GAME", menuInert: false, more: false, moreText: "More Details ", tips: false, shade: true },
      );
      // The room's own form screen fills the menu area.
      assert.equal(room.menuChildren, 1);

      await render(page, {
        page: "room",
        selected: 0,
        revision: 2,
        editor: { field: 0, text: "", start: 0, end: 0, revision: 1, key: 0, keys: [] },
      });
      const editing = await chromeState();
      assert.equal(editing.more, true, "More Details hides while the editor is open");
      assert.equal(editing.menuInert, true);

      await render(page, { page: "room", selected: 0, revision: 3, details: 5 });
      const tips = await chromeState();
      assert.deepEqual(
        {
          tips: tips.tips,
          shade: tips.shade,
          body: tips.body,
          menuInert: tips.menuInert,
          more: tips.more,
          moreInert: tips.moreInert,
        },
        { tips: true, shade: false, body: "5", menuInert: true, more: false, moreInert: true },
      );
      await page.waitForFunction(() => document.querySelector("#tips-title canvas"));
      await screenshot("tips-panel");

      for (const [pageName, title] of [
        ["rotation", "RULES & MAPS"],
        ["common", "COMMON SETTINGS"],
        ["tdm", "RULE SETTINGS"],
      ]) {
        await render(page, { page: pageName, revision: pageName });
        assert.equal((await chromeState()).title, title);
      }
    },
  },
  {
    name: "a page whose builder threw is built again by the next render",
    async run({ page, harnessUrl }) {
      await withCatalogFixture(page);
      await page.goto(harnessUrl);
      await page.evaluate(() => (window.__failBuilds = 1));
      await assert.rejects(render(page, { page: "catalog/maps-9", revision: 1 }), /the builder failed/);
      await render(page, { page: "catalog/maps-9", revision: 1 });
      assert.deepEqual(
        await page.evaluate(() => [window.__builds, document.querySelectorAll("#menu .menu-row").length]),
        [2, 2],
      );
    },
  },
  {
    name: "catalog chrome: one build per page, selection, description and row actions",
    async run({ page, harnessUrl, screenshot }) {
      await withCatalogFixture(page);
      await page.goto(harnessUrl);
      const read = () =>
        page.evaluate(() => ({
          builds: window.__builds,
          title: document.querySelector("#title").dataset.text,
          more: document.querySelector("#more-details").hidden
            ? null
            : document.querySelector("#more-details").textContent,
          description: document.querySelector("#description").textContent,
          rows: [...document.querySelectorAll("#menu .menu-row")].map((row) => [
            row.className,
            row.getAttribute("aria-current"),
          ]),
          layout: document.querySelector("#app").dataset.layout,
        }));
      await render(page, { page: "catalog/maps-9", selected: 0 });
      const first = await page.evaluateHandle(() => document.querySelector("#menu .menu-row"));
      assert.deepEqual(await read(), {
        builds: 1,
        title: "RULE SETTINGS",
        more: "View Map layout ",
        description: "A deep pit.\nNOT IMPLEMENTED",
        rows: [
          ["menu-row selected", "true"],
          ["menu-row", "false"],
        ],
        layout: "maps",
      });
      await screenshot("catalog-row-0");

      await render(page, { page: "catalog/maps-9", selected: 1, revision: 2 });
      assert.deepEqual(await read(), {
        builds: 1,
        title: "RULE SETTINGS",
        more: null,
        description: "Pick a map.\nNOT IMPLEMENTED",
        rows: [
          ["menu-row", "false"],
          ["menu-row selected", "true"],
        ],
        layout: "maps",
      });
      assert.ok(await page.evaluate((row) => row.isConnected, first), "the rows were not rebuilt");

      // A real pointer: moving over the unselected row selects it, over the selected one does not.
      await page.mouse.move(400, 150);
      await page.mouse.move(410, 155);
      await page.mouse.move(400, 190);
      await page.mouse.move(410, 195);
      await page.mouse.click(410, 195);
      assert.deepEqual(await page.evaluate(() => window.__render.sent.splice(0)), [
        { action: "select", index: 0 },
        { action: "activate", index: 1 },
      ]);

      await render(page, { page: "room", revision: 3 });
      assert.deepEqual(
        await page.evaluate(() => [...document.querySelector("#menu").children].map((child) => child.className)),
        ["form-screen form-room"],
        "a page change replaces the menu's content",
      );
    },
  },
  {
    name: "More Details and the tips panel's Close send their actions",
    async run({ page, harnessUrl }) {
      await page.goto(harnessUrl);
      await render(page, { page: "room", selected: 0 });
      await page.click("#more-details");
      await render(page, { page: "room", selected: 0, revision: 2, details: "Tip text" });
      await page.click("#tips-close");
      assert.deepEqual(await page.evaluate(() => window.__render.sent.splice(0)), [
        { action: "details" },
        { action: "back" },
      ]);
    },
  },
  {
    name: "the comment line count reads the rendered lines of the form's comment",
    async run({ page, harnessUrl }) {
      // Form builders whose screen is one comment box, made when the screen is first built.
      await page.addInitScript(() => {
        window.__fixtureBuilders = {
          forms: {
            buildFormScreen(container) {
              const comment = document.createElement("div");
              comment.style.cssText =
                "position:absolute;top:300px;left:118px;width:300px;font-size:20px;line-height:24px";
              window.__comment = comment;
              container.append(comment);
            },
            updateFormScreen() {},
            updateEditor() {},
            commentText: () => (window.__comment?.isConnected ? window.__comment : null),
          },
        };
      });
      await page.goto(harnessUrl);
      const counts = await page.evaluate(() => {
        const { chrome } = window.__render;
        const withoutForms = chrome.commentLineCount();
        chrome.mainRender({
          page: "room",
          revision: 1,
          context: null,
          epoch: 0,
          server_time: 0,
          selected: 0,
          scroll: 0,
          base_revision: 1,
          draft: { name: "", password_length: 0, condition: 0, comment: "" },
          rotation: [],
        });
        const comment = window.__comment;
        const counts = [withoutForms];
        for (const text of [
          "",
          "one line",
          "first\nsecond",
          "a long comment that has to wrap across more than one line of this narrow box",
        ]) {
          comment.style.whiteSpace = "pre-wrap";
          comment.textContent = text;
          counts.push(chrome.commentLineCount());
        }
        // The wrapped text's own height in 24 px lines, whatever the font.
        counts.push(Math.round(comment.getBoundingClientRect().height / 24));
        return counts;
      });
      const [withoutForms, empty, one, two, wrapped, wrappedLines] = counts;
      assert.deepEqual([withoutForms, empty, one, two], [1, 1, 1, 2]);
      assert.ok(wrappedLines > 1, "the long comment wraps");
      assert.equal(wrapped, wrappedLines);
    },
  },
];
