// The built page's session client in the real browser, talking to a fake native side installed
// where the webview's message handler would be: start-up, reconnecting, keys as session events,
// the edit field that never edits itself, and native events.
import assert from "node:assert/strict";
import { sessionState } from "./session-state.mjs";

// Installed before the page's script runs. Commands are logged as the JSON text the page sent;
// auto_connect fails until window.__hostUp is set; every event moves the host's revision on.
function installFakeBridge(base) {
  const log = (window.__sent = []);
  let revision = 1;
  const menu = () => ({
    ...base,
    revision,
    context: `c${revision}`,
    epoch: Date.now(),
    server_time: Date.now(),
    editor: window.__editor,
  });
  const answer = (cmd, args) => {
    switch (cmd) {
      case "auto_connect":
        if (!window.__hostUp) throw new Error("[-18] Connection refused");
        return null;
      case "request":
        if (args.value.op === "ui_ready") return null;
        if (args.value.event) revision += 1;
        return { menu: menu(), host: { running: true, applied_revision: base.base_revision } };
      case "controller_state":
        return { backend: "web", connected: false, buttons: [] };
      case "sync_ui":
        return false;
      default:
        return null;
    }
  };
  window.webkit = {
    messageHandlers: {
      bridge: {
        async postMessage(text) {
          const { cmd, args } = JSON.parse(text);
          if (cmd !== "controller_state") log.push({ cmd, args });
          return JSON.stringify(answer(cmd, args));
        },
      },
    },
  };
}

const events = (page) =>
  page.evaluate(() =>
    window.__sent.filter((m) => m.cmd === "request" && m.args.value.event).map((m) => m.args.value.event),
  );

async function connected(page, pageUrl, editor) {
  await page.addInitScript(installFakeBridge, sessionState());
  await page.goto(pageUrl);
  await page.evaluate((value) => {
    window.__editor = value;
    window.__hostUp = true;
  }, editor ?? null);
  await page.waitForFunction(() => document.title === "Vantelo · yrn · host running", null, { timeout: 5_000 });
}

export const tests = [
  {
    name: "without the bridge the page shows the notice, stays inert and sends nothing",
    async run({ page, pageUrl }) {
      await page.goto(pageUrl);
      await page.waitForFunction(() => document.getElementById("notice")?.hidden === false);
      await page.keyboard.press("ArrowDown");
      assert.deepEqual(
        await page.evaluate(() => [
          document.getElementById("notice").textContent,
          document.getElementById("app").inert,
          document.title,
        ]),
        ["Shared menu requires the SSH desktop connection.", true, "Vantelo · Server control"],
      );
    },
  },
  {
    name: "the page reconnects until the host answers, then sends keys as numbered events",
    async run({ page, pageUrl, screenshot }) {
      await page.addInitScript(installFakeBridge, sessionState());
      await page.goto(pageUrl);
      await page.waitForFunction(() => document.title === "Vantelo · Reconnecting to yrn…");
      assert.deepEqual(
        await page.evaluate(() => [
          document.getElementById("notice").textContent,
          document.getElementById("app").inert,
        ]),
        ["[-18] Connection refused", true],
      );
      await screenshot("client-reconnecting");
      await page.evaluate(() => (window.__hostUp = true));
      await page.waitForFunction(() => document.title === "Vantelo · yrn · host running", null, { timeout: 5_000 });
      assert.deepEqual(
        await page.evaluate(() => [document.getElementById("notice").hidden, document.getElementById("app").inert]),
        [true, false],
      );
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("KeyX");
      await page.waitForFunction(() => window.__sent.filter((m) => m.args.value?.event).length === 2);

      const sent = await page.evaluate(() => window.__sent);
      assert.deepEqual(
        sent.slice(0, 3).map((m) => m.cmd),
        ["resume", "auto_connect", "auto_connect"],
      );
      const ready = sent.find((m) => m.args.value?.op === "ui_ready").args.value;
      assert.match(ready.instance, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
      assert.deepEqual([ready.width, ready.height, ready.input_mode, ready.layout], [1280, 720, "keyboard", null]);
      assert.deepEqual(
        (await events(page)).map((e) => [e.action, e.repeat, e.sequence, e.instance === ready.instance]),
        [
          ["down", false, 1, true],
          ["confirm", false, 2, true],
        ],
      );
    },
  },
  {
    name: "polls answered with the same state leave the document untouched",
    async run({ page, pageUrl }) {
      await connected(page, pageUrl);
      // The lettering drawn from the glyph atlas lands once the atlas has decoded.
      await page.waitForFunction(() =>
        [...document.querySelectorAll("[data-bitmap]")].every((e) => e.querySelector("canvas")),
      );
      const polls = () => page.evaluate(() => window.__sent.filter((m) => m.args.value?.op === "session").length);
      const from = await polls();
      await page.evaluate(() => {
        window.__mutations = [];
        // The clock redraws on its own timer; everything else may change only with the state.
        new MutationObserver((records) => {
          for (const record of records) {
            if (record.target.closest?.("#clock") ?? record.target.parentElement?.closest("#clock")) continue;
            const target = record.target.nodeName + (record.target.id ? `#${record.target.id}` : "");
            window.__mutations.push(`${record.type} ${target} ${record.attributeName ?? ""}`);
          }
        }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
      });
      await page.waitForFunction(
        (n) => window.__sent.filter((m) => m.args.value?.op === "session").length >= n,
        from + 5,
      );
      assert.deepEqual(await page.evaluate(() => window.__mutations), []);
      // A changed state still reaches the document.
      await page.keyboard.press("ArrowDown");
      await page.waitForFunction(() => window.__mutations.length > 0);
    },
  },
  {
    name: "Enter and Space never click the focused button; keys reach the host only as actions",
    async run({ page, pageUrl }) {
      await connected(page, pageUrl);
      // A row button as the menu-row factory makes them, focused as after an earlier click.
      await page.evaluate(() => {
        const row = document.createElement("button");
        row.className = "menu-row";
        window.__clicks = 0;
        row.addEventListener("click", () => (window.__clicks += 1));
        document.getElementById("menu").append(row);
        row.focus();
      });
      await page.keyboard.press("Enter");
      await page.keyboard.press("Space");
      await page.keyboard.press("ArrowDown");
      await page.waitForFunction(() => window.__sent.some((m) => m.args.value?.event));
      assert.deepEqual(
        [
          await page.evaluate(() => [window.__clicks, document.activeElement.className]),
          (await events(page)).map((e) => e.action),
        ],
        [[0, "menu-row"], ["down"]],
      );
    },
  },
  {
    name: "the edit field sends typing, deletes, caret moves, paste and Enter but never edits itself",
    async run({ page, pageUrl }) {
      await connected(page, pageUrl, { field: 0, text: "ab", start: 2, end: 2, revision: "r9", key: 0, keys: [] });
      // The editor dialog's content comes from the form screens; a bare field stands in for it.
      await page.evaluate(() => {
        const dialog = document.getElementById("editor");
        dialog.show();
        const field = document.createElement("textarea");
        field.id = "edit-value";
        field.value = "ab";
        dialog.append(field);
        field.focus();
        field.setSelectionRange(2, 2);
      });
      await page.keyboard.type("q");
      await page.keyboard.press("Backspace");
      await page.keyboard.press("ArrowLeft");
      await page.waitForFunction(() => window.__sent.some((m) => m.args.value?.event?.action === "caret"));
      await page.evaluate(() => {
        const data = new DataTransfer();
        data.setData("text/plain", "pasted words");
        document
          .getElementById("edit-value")
          .dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
      });
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => window.__sent.some((m) => m.args.value?.event?.action === "finish"));

      assert.deepEqual(
        (await events(page)).map(({ instance, sequence, context, ...action }) => action),
        [
          { action: "insert", text: "q" },
          { action: "erase_back" },
          { action: "caret", start: 1, end: 1, edit_revision: "r9" },
          { action: "insert", text: "pasted words" },
          { action: "finish" },
        ],
      );
      assert.equal(await page.evaluate(() => document.getElementById("edit-value").value), "ab");
    },
  },
  {
    name: "the native update-progress event reaches the transfer bar",
    async run({ page, pageUrl }) {
      await connected(page, pageUrl);
      await page.evaluate(() =>
        window.__vanteloBridge.dispatch("update-progress", { phase: "downloading", received: 1536, total: 4096 }),
      );
      assert.deepEqual(
        await page.evaluate(() => {
          const bar = document.getElementById("transfer-progress");
          return [document.getElementById("transfer").hidden, bar.value / bar.max];
        }),
        [false, 0.375],
      );
      await page.evaluate(() => window.__vanteloBridge.dispatch("update-progress", { phase: "idle" }));
      assert.equal(await page.evaluate(() => document.getElementById("transfer").hidden), true);
    },
  },
];
