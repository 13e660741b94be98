import { readdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { GEOMETRY_PROPERTIES } from "./geometry";

const pageRoot = resolve(import.meta.dirname, "..");
const read = (dir: string, suffix: string): string =>
  readdirSync(join(pageRoot, dir), { recursive: true, encoding: "utf8" })
    .filter((name) => name.endsWith(suffix) && !name.endsWith(".test.ts"))
    .map((name) => readFileSync(join(pageRoot, dir, name), "utf8"))
    .join("\n");
const names = (text: string, pattern: RegExp): Set<string> => new Set([...text.matchAll(pattern)].map((m) => m[1]!));

// A custom property that nothing sets makes its declarations invalid at computed-value time:
// a row would collapse to no height without any error, so each name is checked here.
describe("the style sheets' custom properties", () => {
  const styles = read("styles", ".css");
  const used = names(styles, /var\((--[\w-]+)/g);
  const setByScript = names(read("render", ".ts"), /setProperty\(\s*"(--[\w-]+)"/g);
  const geometry = Object.keys(GEOMETRY_PROPERTIES);

  it("are all set, by the geometry or by the renderers", () => {
    const unset = [...used].filter((name) => !geometry.includes(name) && !setByScript.has(name));
    expect(unset).toEqual([]);
  });

  it("include every geometry property: none is set for nothing", () => {
    expect(geometry.filter((name) => !used.has(name))).toEqual([]);
  });
});
