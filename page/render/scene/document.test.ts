import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
// @ts-expect-error: the generator is plain JavaScript without types.
import { sceneDocument } from "../../../tools/scene/document.mjs";
import type { SceneDocument, SceneNode, Track } from "./document";
import { BLEND, FLAG, NODE_TYPE, OP, TYPE_MASK } from "./scene-format";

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

  it("writes only the codes its format names", () => {
    const doc = sceneDocument() as SceneDocument;
    const nodes = Object.values(doc).filter(Array.isArray).flat() as SceneNode[];
    const tracks = [
      ...doc.tracks,
      ...Object.entries(doc)
        .filter(([key]) => key.endsWith("Presets"))
        .flatMap(([, presets]) => Object.values(presets as Record<string, Track[]>).flat()),
    ];
    const types = new Set<number>(Object.values(NODE_TYPE));
    const bits = Object.values(FLAG).reduce((all, bit) => all | bit, TYPE_MASK);
    const blends = new Set<number>(Object.values(BLEND));
    const ops = new Set<number>(Object.values(OP));
    const unnamed = [
      ...nodes
        .filter((n) => n.flags !== undefined && (!types.has(n.flags & TYPE_MASK) || (n.flags & ~bits) !== 0))
        .map((n) => `node ${n.id}: flags ${n.flags}`),
      ...nodes
        .filter((n) => n.blend !== undefined && !blends.has(n.blend))
        .map((n) => `node ${n.id}: blend ${n.blend}`),
      ...tracks.flatMap((t) => t.steps.filter((s) => !ops.has(s.op)).map((s) => `track of ${t.node}: op ${s.op}`)),
    ];
    expect(nodes.length).toBeGreaterThan(100);
    expect(tracks.length).toBeGreaterThan(100);
    expect(unnamed).toEqual([]);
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
