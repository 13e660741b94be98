#!/usr/bin/env node
// Browser tests of the page: builds the page and a test harness (the same skeleton and style
// sheet, with the render modules exposed), serves both from 127.0.0.1 with the console's own
// content security policy and content types (common/page_serving.json), and runs every
// page/tests/*.browser.mjs in Debian's headless Chromium. Screenshots go to
// page/tests/.out/screenshots. With --bench it runs the page benchmarks, bench/page/*.bench.mjs,
// in the same set-up instead, and with --bench --smoke a short run of them that checks only that
// they work (page/dist is then used as it is).
import { mkdir, readdir, readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, join, normalize, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";

const pageRoot = resolve(import.meta.dirname, "..");
const outRoot = join(pageRoot, "tests/.out");
const harnessDir = join(outRoot, "harness");
const screenshotDir = join(outRoot, "screenshots");

// The console's own policy and content types, from the file its native side is built from.
const serving = JSON.parse(await readFile(join(pageRoot, "../common/page_serving.json"), "utf8"));
const POLICY = serving.content_security_policy;
const contentType = (file) => {
  const extension = extname(file).slice(1);
  return Object.hasOwn(serving.content_types, extension)
    ? serving.content_types[extension]
    : "application/octet-stream";
};

// `harnessOnly`: page/dist is left as built (other tests may be reading it).
async function buildPages(harnessOnly) {
  const configFile = join(pageRoot, "vite.config.ts");
  if (!harnessOnly) await build({ configFile, logLevel: "error" });
  await build({
    configFile,
    logLevel: "error",
    build: { outDir: harnessDir, emptyOutDir: true },
    plugins: [
      {
        name: "harness-entry",
        transformIndexHtml: {
          order: "pre",
          handler: (html) => html.replace('src="/main.ts"', 'src="/tests/harness.ts"'),
        },
      },
    ],
  });
}

// Serves the first of `roots` that holds the requested file.
async function readFromRoots(roots, path) {
  for (const root of roots) {
    const file = normalize(join(root, path));
    if (!file.startsWith(`${root}/`)) continue;
    try {
      return { file, body: await readFile(file) };
    } catch {
      // Try the next root.
    }
  }
  throw new Error(`${path} not found`);
}

function serve(...roots) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname);
    try {
      const { file, body } = await readFromRoots(roots, path === "/" ? "index.html" : path);
      response.writeHead(200, {
        "Content-Type": contentType(file),
        "Content-Security-Policy": POLICY,
        "Cache-Control": "no-store",
      });
      response.end(body);
    } catch {
      response.writeHead(404, { "Content-Security-Policy": POLICY });
      response.end();
    }
  });
  return new Promise((done) => {
    server.listen(0, "127.0.0.1", () => done({ server, origin: `http://127.0.0.1:${server.address().port}` }));
  });
}

async function main() {
  const bench = process.argv.includes("--bench");
  // A short benchmark run that checks only that the benchmarks work.
  const smoke = process.argv.includes("--smoke");
  const only = process.argv.slice(2).find((arg) => !arg.startsWith("--"));
  await buildPages(smoke);
  await mkdir(screenshotDir, { recursive: true });
  const page = await serve(join(pageRoot, "dist"));
  // The harness shares the page's art under /game/.
  const harness = await serve(harnessDir, join(pageRoot, "dist"));
  // Playwright starts Chromium with a fresh temporary --user-data-dir of its own, removed on close.
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });

  const dir = bench ? resolve(pageRoot, "../bench/page") : import.meta.dirname;
  const suffix = bench ? ".bench.mjs" : ".browser.mjs";
  const files = (await readdir(dir)).filter((name) => name.endsWith(suffix)).sort();
  let passed = 0;
  let failed = 0;
  try {
    for (const file of files) {
      const { tests } = await import(pathToFileURL(join(dir, file)).href);
      for (const test of tests) {
        if (only && !test.name.includes(only)) continue;
        // A context per test: fake clocks and routes never leak into the next test.
        const context = await browser.newContext({
          timezoneId: test.timezoneId ?? "UTC",
          viewport: test.viewport ?? { width: 1280, height: 720 },
        });
        const tab = await context.newPage();
        const problems = [];
        tab.on("console", (message) => {
          if (message.type() === "error" && /Content Security Policy/i.test(message.text()))
            problems.push(message.text());
        });
        tab.on("pageerror", (error) => problems.push(String(error)));
        try {
          await test.run({
            page: tab,
            pageUrl: `${page.origin}/index.html`,
            harnessUrl: `${harness.origin}/index.html`,
            smoke,
            screenshot: (name) => tab.screenshot({ path: join(screenshotDir, `${name}.png`) }),
          });
          if (problems.length > 0) throw new Error(`page errors: ${problems.join(" | ")}`);
          passed += 1;
          console.log(`ok   ${file} › ${test.name}`);
        } catch (error) {
          failed += 1;
          console.log(
            `FAIL ${file} › ${test.name}\n     ${String(error?.stack ?? error)
              .split("\n")
              .join("\n     ")}`,
          );
        } finally {
          await context.close();
        }
      }
    }
  } finally {
    await browser.close();
    page.server.close();
    harness.server.close();
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 && passed > 0 ? 0 : 1;
}

await main();
