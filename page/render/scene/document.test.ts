import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
// @ts-expect-error: the generator is plain JavaScript without types.
import { sceneDocument } from "../../../tools/scene/document.mjs";

const game = resolve(import.meta.dirname, "../../game");

// Width and height from a PNG's header.
function pngSize(file: string): [number, number] {
  const bytes = readFileSync(resolve(game, file));
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

describe("scene document", () => {
  it("is what its generator writes", () => {
    const generator = resolve(import.meta.dirname, "../../../tools/scene/generate.mjs");
    expect(() => execFileSync(process.execPath, [generator, "--check"], { stdio: "pipe" })).not.toThrow();
  });

  it("cuts its textures from art files, inside them", () => {
    type Texture = { file: string; x: number; y: number; width: number; height: number };
    const textures = Object.entries(sceneDocument().textures as Record<string, Texture>);
    const outside = textures.filter(([, t]) => {
      const [width, height] = pngSize(t.file);
      return t.x < 0 || t.y < 0 || t.x + t.width > width || t.y + t.height > height;
    });
    expect(outside.map(([id, t]) => `${id}: ${t.file}`)).toEqual([]);
  });
});
