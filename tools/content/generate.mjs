#!/usr/bin/env node
// Builds the lobby content that page and host share from the authoring files in content/ and
// writes it in pooled form to page/data/content.json: values that occur more than once in the
// tree (texts, row lists, image records…) are stored once in a pool and the tree refers to them
// as "@" + index.
//
//   node tools/content/generate.mjs           write page/data/content.json
//   node tools/content/generate.mjs --check   exit 1 when the checked-in file is stale
//   --content DIR / --out FILE                read or write elsewhere (tests)
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { ContentError, loadSources } from "./check.mjs";
import { buildContent } from "./derive.mjs";
import { render } from "./pool.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

function main(argv) {
  const option = (name, fallback) => {
    const at = argv.indexOf(name);
    return at >= 0 ? resolve(argv[at + 1]) : fallback;
  };
  const dir = option("--content", resolve(root, "content"));
  const out = option("--out", resolve(root, "page/data/content.json"));
  let text;
  try {
    text = render(buildContent(loadSources(dir)));
  } catch (error) {
    if (!(error instanceof ContentError)) throw error;
    process.stderr.write(`content: ${error.message}\n`);
    return 2;
  }
  if (argv.includes("--check")) {
    let current = "";
    try {
      current = readFileSync(out, "utf8");
    } catch {}
    if (current !== text) {
      process.stderr.write(`content: ${out} is stale; run node tools/content/generate.mjs\n`);
      return 1;
    }
    return 0;
  }
  writeFileSync(out, text);
  return 0;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url))
  process.exitCode = main(process.argv.slice(2));
