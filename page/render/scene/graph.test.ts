import { describe, expect, it } from "vitest";
import type { SceneDocument, SceneNode } from "./document";
import { Blend, buildNodeList, FLOATS_PER_QUAD, FrameNodes, QuadList, SceneGraph, SceneWalker } from "./graph";
import { BLEND, FLAG, NODE_TYPE, TURN } from "./scene-format";

const TEXTURES = new Map([
  [0, { width: 1, height: 1 }],
  [5, { width: 64, height: 32 }],
]);

// Draws `nodes` and returns the quads with each vertex as [x, y, u, v, r, g, b, a].
function draw(nodes: SceneNode[], change?: (frame: FrameNodes) => void, copyAll = false) {
  const frame = new FrameNodes(new SceneGraph(nodes), copyAll);
  frame.begin();
  change?.(frame);
  const quads = new QuadList();
  const visited = new SceneWalker(TEXTURES).walk(frame, quads, false);
  const list = [];
  for (let q = 0; q < quads.count; q += 1) {
    const vertices = [];
    for (let v = 0; v < 6; v += 1)
      vertices.push([...quads.vertices.subarray(q * FLOATS_PER_QUAD + v * 8, q * FLOATS_PER_QUAD + v * 8 + 8)]);
    list.push({ texture: quads.texture[q], blend: quads.blend[q], vertices });
  }
  return { frame, quads: list, visited };
}

const rect = (id: number, parent: number, keys: Partial<SceneNode> = {}): SceneNode => ({
  id,
  parent,
  flags: NODE_TYPE.rect,
  vertices: [[0, 0]],
  size: [10, 10],
  colors: [[128, 128, 128, 128]],
  ...keys,
});
const group = (id: number, parent: number, keys: Partial<SceneNode> = {}): SceneNode => ({
  id,
  parent,
  flags: NODE_TYPE.group,
  ...keys,
});
const rgba = (vertex: number[]) => vertex.slice(4).map((c) => Math.round(c * 1000) / 1000);

describe("colours", () => {
  it.each([
    ["textured 128 draws the texture unchanged", { texture: 5, colors: [[128, 128, 128, 128]] }, [1, 1, 1, 1]],
    [
      "textured 255 doubles (the output clamps)",
      { texture: 5, colors: [[255, 255, 255, 128]] },
      [255 / 128, 255 / 128, 255 / 128, 1],
    ],
    [
      "textured 255 with the alternative full-scale bit is halved to 128",
      { flags: NODE_TYPE.sprite | FLAG.fullScaleAlt, texture: 5, uv: [0, 0, 64, 32], colors: [[255, 255, 255, 128]] },
      [1, 1, 1, 1],
    ],
    [
      "the keep bit keeps colours",
      { flags: NODE_TYPE.rect | FLAG.keepColours | FLAG.fullScale, colors: [[255, 0, 51, 64]] },
      [1, 0, 0.2, 0.502],
    ],
    ["untextured 255 is white", { colors: [[255, 255, 255, 128]] }, [1, 1, 1, 1]],
    ["no colour is [255, 255, 255, 128]", { colors: undefined }, [1, 1, 1, 1]],
  ])("%s", (_name, keys, expected) => {
    const { quads } = draw([rect(1, 0, keys as Partial<SceneNode>)]);
    expect(rgba(quads[0]!.vertices[0]!)).toEqual(expected.map((c) => Math.round(c * 1000) / 1000));
  });

  it.each([
    ["[255, 255, 255, 128] with the full-scale bit is neutral", [255, 255, 255, 128], [1, 1, 1, 1]],
    ["[64, 64, 64, 128] with the full-scale bit darkens to a quarter", [64, 64, 64, 128], [0.25, 0.25, 0.25, 1]],
  ])("a group tint: %s", (_name, colour, expected) => {
    const nodes = [group(1, 0, { flags: FLAG.fullScale, colors: [colour] }), rect(2, 1, { texture: 5 })];
    expect(rgba(draw(nodes).quads[0]!.vertices[0]!)).toEqual(expected);
  });

  it("takes one colour per corner, else the first", () => {
    const corners = [
      [255, 0, 0, 128],
      [0, 255, 0, 128],
      [0, 0, 255, 128],
      [255, 255, 255, 0],
    ];
    const { quads } = draw([
      rect(1, 0, {
        flags: NODE_TYPE.colourQuad,
        vertices: [
          [0, 0],
          [1, 0],
          [1, 1],
          [0, 1],
        ],
        size: undefined,
        colors: corners,
      }),
    ]);
    // Triangles 0, 1, 2 and 0, 2, 3.
    expect(quads[0]!.vertices.map(rgba)).toEqual([
      [1, 0, 0, 1],
      [0, 1, 0, 1],
      [0, 0, 1, 1],
      [1, 0, 0, 1],
      [0, 0, 1, 1],
      [1, 1, 1, 0],
    ]);
  });
});

describe("transforms", () => {
  it("turns a subtree a quarter clockwise at a quarter TURN, scales it and truncates to 1/16", () => {
    const nodes = [
      group(1, 0, { vertices: [[100, 100]], angle: TURN / 4, scale: 2 }),
      rect(2, 1, { vertices: [[10, 0]], size: [5, 0.01] }),
    ];
    const [a, b] = draw(nodes).quads[0]!.vertices;
    // (10, 0) → down the screen by 20; (15, 0) → by 30. cos(π/2) leaves a tiny x error that truncation removes.
    expect(a!.slice(0, 2)).toEqual([100, 120]);
    expect(b!.slice(0, 2)).toEqual([100, 130]);
  });

  it("truncates positions toward zero to 1/16", () => {
    const nodes = [rect(1, 0, { vertices: [[640, -114.5625 - 0.03]], size: [1.09, 1] })];
    const [a, b] = draw(nodes).quads[0]!.vertices;
    expect(a!.slice(0, 2)).toEqual([640, -114.5625]);
    expect(b![0]).toBe(641.0625);
  });

  it("snaps sprite texture coordinates to 1/16 and 0.25 toward the centre", () => {
    const nodes = [rect(1, 0, { flags: NODE_TYPE.sprite, texture: 5, uv: [0.01, 0, 64, 32.02] })];
    const [a, b, c] = draw(nodes).quads[0]!.vertices;
    expect(a!.slice(2, 4)).toEqual([0.25 / 64, 0.25 / 32]);
    expect(b!.slice(2, 4)).toEqual([63.75 / 64, 0.25 / 32]);
    expect(c!.slice(2, 4)).toEqual([63.75 / 64, 31.75 / 32]);
  });

  it("passes the parent's transform past quads and pass-through nodes", () => {
    const nodes = [
      group(1, 0, { vertices: [[50, 0]] }),
      rect(2, 1, { vertices: [[0, 0]] }),
      rect(3, 2, { vertices: [[1, 0]] }),
      group(4, 1, { flags: NODE_TYPE.pass, vertices: [[999, 999]] }),
      rect(5, 4, { vertices: [[2, 0]] }),
    ];
    expect(draw(nodes).quads.map((q) => q.vertices[0]![0])).toEqual([50, 51, 52]);
  });
});

describe("drawing", () => {
  it("skips a missing texture's quad but draws its children, and maps the blend values", () => {
    const nodes = [
      rect(1, 0, { flags: NODE_TYPE.sprite, texture: 19, blend: BLEND.subtract }),
      rect(2, 1, { blend: BLEND.add }),
      rect(3, 0, { blend: BLEND.addAlt }),
      rect(4, 0, { blend: BLEND.subtract }),
      // A value the format does not name blends normally.
      rect(5, 0, { blend: 4112 }),
    ];
    expect(draw(nodes).quads.map((q) => q.blend)).toEqual([
      Blend.Additive,
      Blend.Additive,
      Blend.ReverseSubtract,
      Blend.Normal,
    ]);
  });

  it.each([false, true])("hides a subtree for one frame only (copy all: %s)", (copyAll) => {
    const nodes = [group(1, 0), group(2, 1), rect(3, 2), rect(4, 1)];
    const frame = new FrameNodes(new SceneGraph(nodes), copyAll);
    const walker = new SceneWalker(TEXTURES);
    const quads = new QuadList();
    frame.begin();
    frame.merge(2, { visible: false });
    expect(walker.walk(frame, quads, false)).toBe(2);
    expect(quads.count).toBe(1);
    frame.begin();
    expect(walker.walk(frame, quads, false)).toBe(4);
    expect(quads.count).toBe(2);
    expect(nodes[1]!.visible).toBeUndefined();
  });

  it("grows its quad storage past the first allocation", () => {
    const nodes = Array.from({ length: 1500 }, (_, i) => rect(i + 1, 0, { vertices: [[i, 0]] }));
    const { quads } = draw(nodes);
    expect(quads.length).toBe(1500);
    expect(quads[1499]!.vertices[0]![0]).toBe(1499);
  });
});

describe("buildNodeList", () => {
  it("copies the groups with their id offsets in drawing order; roots stay roots", () => {
    const one = (id: number): SceneNode[] => [group(id, 0), rect(id + 1, id)];
    const doc = {
      nodes: [group(1, 0)],
      selectionNodes: one(3001),
      ruleNodes: one(4001),
      commonNodes: one(7001),
      rotationNodes: one(8001),
      actionNodes: one(9001),
      pickerNodes: one(15001),
      optionNodes: one(18001),
      illustrationNodes: one(14001),
    } as unknown as SceneDocument;
    const list = buildNodeList(doc);
    const roots = list.filter((n) => n.parent === 0).map((n) => n.id);
    expect(roots).toEqual([
      1, 3001, 6001, 4001, 5001, 7001, 8001, 9001, 10001, 15001, 15129, 15257, 15385, 15513, 15641, 15769, 15897, 16025,
      17001, 18001, 19001, 14001,
    ]);
    expect(list.find((n) => n.id === 16026)?.parent).toBe(16025);
    expect(doc.pickerNodes[1]!.id).toBe(15002);
  });
});
