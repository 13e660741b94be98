// Bitmap text in the real browser: sizes, pixels, the request rules and a missing atlas.
import assert from "node:assert/strict";

// Draws each [text, font, spacing, colour] into a fresh host outside the scaled screen and
// reports the canvas's CSS and bitmap sizes as laid out.
async function drawAll(page, cases) {
  return page.evaluate(async (list) => {
    const { drawBitmapText } = window.__render;
    return Promise.all(
      list.map(async ([text, font, spacing]) => {
        const host = document.createElement("div");
        host.style.position = "absolute";
        document.body.append(host);
        await drawBitmapText(host, text, font, spacing);
        const canvas = host.querySelector("canvas");
        if (!canvas) return { label: host.getAttribute("aria-label"), canvas: null };
        const box = canvas.getBoundingClientRect();
        const pixels =
          canvas.width > 0 ? canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data : [];
        return {
          label: host.getAttribute("aria-label"),
          css: [parseFloat(canvas.style.width), parseFloat(canvas.style.height)],
          laidOut: [box.width, box.height],
          bitmap: [canvas.width, canvas.height],
          inked: Array.from(pixels).some((value, index) => index % 4 === 3 && value > 0),
          hidden: canvas.getAttribute("aria-hidden"),
          display: getComputedStyle(canvas).display,
        };
      }),
    );
  }, cases);
}

export const tests = [
  {
    name: "worked examples measure and draw as published",
    async run({ page, harnessUrl, screenshot }) {
      await page.goto(harnessUrl);
      const cases = [
        // text, font, spacing → CSS size, bitmap size, whether anything is drawn
        [["TIPS", "000030", -4], [116, 26], [116, 26], true],
        [["Global", "000036", -2], [70, 13], [70, 13], true],
        [["01", "000031", -4], [47.25, 20.8125], [48, 21], true],
        [["ROUNDS", "00e2d4", -2], [76.25, 13], [77, 13], true],
        [["Ver.2.18.7", "1ac6b0", -1], [99.8125, 10.375], [100, 11], true],
        [["", "000030", -4], [0, 1], [0, 1], false],
        [["   ", "000030", -4], [40, 8], [40, 8], false],
        [["   ", "5afae4", -1], [22, 13], [22, 13], false],
        [["`", "000030", -4], [32, 26], [32, 26], false],
        [["`", "5afae4", -1], [16, 13], [16, 13], false],
        // A character outside the table is neither drawn nor measured.
        [["AéA", "000030", -4], [60, 26], [60, 26], true],
        [["é", "000030", -4], [0, 1], [0, 1], false],
      ];
      const results = await drawAll(
        page,
        cases.map(([request]) => request),
      );
      cases.forEach(([request, css, bitmap, inked], i) => {
        const result = results[i];
        const what = JSON.stringify(request);
        assert.deepEqual(result.css, css, `CSS size of ${what}`);
        assert.deepEqual(result.laidOut, css, `laid-out size of ${what}`);
        assert.deepEqual(result.bitmap, bitmap, `bitmap size of ${what}`);
        assert.equal(result.inked, inked, `ink of ${what}`);
        assert.equal(result.label, request[0], `aria-label of ${what}`);
        assert.equal(result.hidden, "true");
        assert.equal(result.display, "block");
      });
      await page.evaluate(() => {
        const { drawBitmapText } = window.__render;
        const sheet = document.createElement("div");
        sheet.style.cssText = "position:absolute;left:20px;top:20px;z-index:99;background:#223;padding:8px";
        document.body.append(sheet);
        for (const [text, font, spacing] of [
          ["TIPS", "000030", -4],
          ["RULES & MAPS", "000030", -4],
          ["Global", "000036", -2],
          ["ROUNDS TIME(min.)", "00e2d4", -2],
          ["03-04-2026 05:06", "5afae4", -1],
          ["Ver.2.18.7", "1ac6b0", -1],
        ]) {
          const line = document.createElement("div");
          line.style.margin = "4px 0";
          sheet.append(line);
          void drawBitmapText(line, text, font, spacing);
        }
      });
      await page.waitForFunction(() => document.querySelectorAll("body > div canvas").length >= 6);
      await screenshot("bitmap-text");
    },
  },
  {
    name: "glyphs are cut a quarter pixel inside their cell and drawn at their size",
    async run({ page, harnessUrl }) {
      await page.goto(harnessUrl);
      const calls = await page.evaluate(async () => {
        const recorded = [];
        const original = CanvasRenderingContext2D.prototype.drawImage;
        CanvasRenderingContext2D.prototype.drawImage = function (...args) {
          recorded.push({ canvas: this.canvas, args: args.slice(1) });
          return original.apply(this, args);
        };
        const host = document.createElement("div");
        try {
          await window.__render.drawBitmapText(host, "Ai", "000030", -4);
        } finally {
          CanvasRenderingContext2D.prototype.drawImage = original;
        }
        // The chrome draws its own lettering meanwhile; keep only this host's calls.
        const canvas = host.querySelector("canvas");
        return recorded.filter((call) => call.canvas === canvas).map((call) => call.args);
      });
      assert.deepEqual(calls, [
        [32.25, 862.25, 31.5, 25.5, 0, 0, 32, 26],
        // "i" (row 2, column 9) uses the left half of its cell and lands after "A" less 4 px.
        [288.25, 888.25, 15.5, 25.5, 28, 0, 16, 26],
      ]);
    },
  },
  {
    name: "a tint colours every drawn pixel and keeps its alpha",
    async run({ page, harnessUrl }) {
      await page.goto(harnessUrl);
      const result = await page.evaluate(async () => {
        const { drawBitmapText } = window.__render;
        const plain = document.createElement("div");
        const tinted = document.createElement("div");
        await drawBitmapText(plain, "W", "000030", -4);
        await drawBitmapText(tinted, "W", "000030", -4, "#9bb6b6");
        const read = (host) => {
          const canvas = host.querySelector("canvas");
          return Array.from(canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data);
        };
        return { plain: read(plain), tinted: read(tinted), key: tinted.dataset.bitmap };
      });
      assert.equal(result.key, JSON.stringify(["W", "000030", -4, "#9bb6b6"]));
      let partial = 0;
      for (let i = 0; i < result.plain.length; i += 4) {
        const alpha = result.plain[i + 3];
        assert.equal(result.tinted[i + 3], alpha, `alpha at ${i / 4}`);
        if (alpha === 0) continue;
        if (alpha < 255) partial += 1;
        // Canvas pixels are stored premultiplied: a faint pixel's colour is only this exact.
        const tolerance = Math.ceil(255 / alpha);
        [0x9b, 0xb6, 0xb6].forEach((channel, c) => {
          assert.ok(Math.abs(result.tinted[i + c] - channel) <= tolerance, `channel ${c} at ${i / 4}`);
        });
      }
      assert.ok(partial > 0, "the glyph has anti-aliased edges to check");
    },
  },
  {
    name: "repeats cost nothing, a new tint redraws and the latest text wins",
    async run({ page, harnessUrl }) {
      await page.goto(harnessUrl);
      const result = await page.evaluate(async () => {
        const { drawBitmapText } = window.__render;
        const host = document.createElement("div");
        await drawBitmapText(host, "AB");
        const marker = document.createElement("span");
        host.replaceChildren(marker);
        await drawBitmapText(host, "AB", "000030", -4);
        const keptMarker = host.firstChild === marker;
        await drawBitmapText(host, "AB", "000030", -4, "red");
        const redrawn = host.firstChild instanceof HTMLCanvasElement;

        // Three overlapping requests: the two with the last text both draw, in call order.
        const raced = document.createElement("div");
        await Promise.all([
          drawBitmapText(raced, "LONG TEXT"),
          drawBitmapText(raced, "X", "000030", -4),
          drawBitmapText(raced, "X", "000036", -2),
        ]);
        const canvas = raced.querySelector("canvas");
        return {
          keptMarker,
          redrawn,
          children: raced.childElementCount,
          size: [canvas.width, canvas.height],
          text: raced.dataset.text,
          label: raced.getAttribute("aria-label"),
        };
      });
      assert.ok(result.keptMarker, "an identical request must not redraw");
      assert.ok(result.redrawn, "a new tint must redraw");
      assert.deepEqual(
        { children: result.children, size: result.size, text: result.text, label: result.label },
        { children: 1, size: [16, 13], text: "X", label: "X" },
      );
    },
  },
  {
    name: "without an atlas nothing is drawn but the text stays readable",
    async run({ page, harnessUrl }) {
      await page.route("**/game/heading-atlas.png", (route) => route.fulfill({ status: 404, body: "" }));
      await page.goto(harnessUrl);
      const result = await page.evaluate(async () => {
        const host = document.createElement("div");
        await window.__render.drawBitmapText(host, "TIPS");
        return { children: host.childElementCount, label: host.getAttribute("aria-label"), key: host.dataset.bitmap };
      });
      assert.deepEqual(result, { children: 0, label: "TIPS", key: JSON.stringify(["TIPS", "000030", -4, null]) });
    },
  },
];
