// The scene graph: the node list with its group copies, the per-frame node states, and the walk
// that turns the visible tree into quads.
import type { NodeKeys, SceneDocument, SceneNode } from "./document";
import { evaluateTrack } from "./track";
import type { Track } from "./document";
import { BLEND, FLAG, GROUP_TYPES, NODE_TYPE, QUAD_TYPES, TURN, TYPE_MASK } from "./scene-format";
import { GROUP_COPIES, ROOT } from "./scene-ids";

// Each node group and the id offsets of its copies, in drawing order after the background.
const COPIES: ReadonlyArray<readonly [keyof SceneDocument, readonly number[]]> = GROUP_COPIES;

// While a picker moves, its row roots (the row copies, up to the cursor copy) draw inside the
// picker band only (render/geometry.ts: the rotation table's rows).
export const PICKER_ROWS_FIRST_ID = ROOT.pickerRow;
export const PICKER_ROWS_END_ID = ROOT.pickerCursor;

export function buildNodeList(doc: SceneDocument): SceneNode[] {
  const list: SceneNode[] = [...doc.nodes];
  for (const [key, offsets] of COPIES) {
    const group = doc[key] as SceneNode[];
    for (const offset of offsets) {
      for (const node of group) {
        list.push({ ...node, id: node.id + offset, parent: node.parent === 0 ? 0 : node.parent + offset });
      }
    }
  }
  return list;
}

export class SceneGraph {
  readonly nodes: readonly SceneNode[];
  readonly indexOf = new Map<number, number>();
  // Child indexes per node index, in list order (= drawing order); `roots` likewise.
  readonly children: number[][];
  readonly roots: number[] = [];

  constructor(nodes: readonly SceneNode[]) {
    this.nodes = nodes;
    nodes.forEach((node, i) => this.indexOf.set(node.id, i));
    this.children = nodes.map(() => []);
    nodes.forEach((node, i) => {
      if (node.parent === 0) this.roots.push(i);
      else this.children[this.indexOf.get(node.parent) ?? -1]?.push(i);
    });
  }
}

// One frame's node states. Changes apply to copies, so nothing carries over to the next frame.
// `copyAll` copies every node when the frame begins, the straightforward form; otherwise a node
// is copied on its first change and the base node is put back at the next `begin`.
export class FrameNodes {
  readonly current: SceneNode[];
  private readonly touched: number[] = [];
  private readonly copied: Uint8Array;

  constructor(
    readonly graph: SceneGraph,
    readonly copyAll = false,
  ) {
    this.current = [...graph.nodes];
    this.copied = new Uint8Array(graph.nodes.length);
  }

  begin(): void {
    const { nodes } = this.graph;
    if (this.copyAll) {
      for (let i = 0; i < nodes.length; i += 1) this.current[i] = { ...nodes[i]! };
      return;
    }
    for (const i of this.touched) {
      this.current[i] = nodes[i]!;
      this.copied[i] = 0;
    }
    this.touched.length = 0;
  }

  node(id: number): SceneNode | undefined {
    const i = this.graph.indexOf.get(id);
    return i === undefined ? undefined : this.current[i];
  }

  // Merges `keys` into the node's state; an unknown id changes nothing.
  merge(id: number, keys: NodeKeys): void {
    const i = this.graph.indexOf.get(id);
    if (i === undefined) return;
    if (!this.copyAll && this.copied[i] === 0) {
      this.current[i] = { ...this.graph.nodes[i]! };
      this.copied[i] = 1;
      this.touched.push(i);
    }
    Object.assign(this.current[i]!, keys);
  }

  setVisible(id: number, visible: boolean): void {
    if (this.node(id)?.visible !== visible) this.merge(id, { visible });
  }

  place(id: number, x: number, y: number): void {
    this.merge(id, { vertices: [[x, y]] });
  }

  // Merges each track's state at time `t` into its node, `offset` naming the group copy.
  applyTracks(tracks: readonly Track[], t: number, offset = 0): void {
    for (const track of tracks) this.merge(track.node + offset, evaluateTrack(track, t));
  }
}

// Node types by what the walk does with them.
const GROUP = new Set<number>(GROUP_TYPES);
const QUAD = new Set<number>(QUAD_TYPES);
const FULL_SCALE_COLOURS = FLAG.fullScale | FLAG.fullScaleAlt;
const BLEND_ADDITIVE = new Set<number>([BLEND.add, BLEND.addAlt]);

export const Blend = { Normal: 0, Additive: 1, ReverseSubtract: 2 } as const;
export type Blend = (typeof Blend)[keyof typeof Blend];

export function blendOf(value: number | undefined): Blend {
  if (value === BLEND.subtract) return Blend.ReverseSubtract;
  return value !== undefined && BLEND_ADDITIVE.has(value) ? Blend.Additive : Blend.Normal;
}

export const FLOATS_PER_VERTEX = 8;
export const FLOATS_PER_QUAD = 6 * FLOATS_PER_VERTEX;
const CORNER_ORDER = [0, 1, 2, 0, 2, 3] as const;
const DEFAULT_COLOUR = [255, 255, 255, 128] as const;
const DEFAULT_UV = [0, 0, 1, 1] as const;

// The quads of one frame in drawing order: six interleaved vertices each (position, uv, colour)
// and the texture, blend and scissor each quad draws with. Storage grows and is reused.
export class QuadList {
  count = 0;
  vertices = new Float32Array(512 * FLOATS_PER_QUAD);
  texture = new Int32Array(512);
  blend = new Uint8Array(512);
  scissor = new Uint8Array(512);

  reset(): void {
    this.count = 0;
  }

  // Room for one more quad; returns its float offset.
  push(texture: number, blend: Blend, scissor: boolean): number {
    if (this.count === this.texture.length) this.grow();
    const i = this.count;
    this.texture[i] = texture;
    this.blend[i] = blend;
    this.scissor[i] = scissor ? 1 : 0;
    this.count += 1;
    return i * FLOATS_PER_QUAD;
  }

  private grow(): void {
    const size = this.texture.length * 2;
    const grown = <T extends Float32Array | Int32Array | Uint8Array>(old: T, make: (n: number) => T, per = 1): T => {
      const next = make(size * per);
      next.set(old);
      return next;
    };
    this.vertices = grown(this.vertices, (n) => new Float32Array(n), FLOATS_PER_QUAD);
    this.texture = grown(this.texture, (n) => new Int32Array(n));
    this.blend = grown(this.blend, (n) => new Uint8Array(n));
    this.scissor = grown(this.scissor, (n) => new Uint8Array(n));
  }
}

export interface TextureSize {
  width: number;
  height: number;
}

const snap16 = (v: number): number => Math.trunc(v * 16) / 16;

// Node colour of a corner after the halving rule.
function cornerColour(node: SceneNode, k: number, out: number[]): void {
  const c = node.colors?.[k] ?? node.colors?.[0] ?? DEFAULT_COLOUR;
  const halve = (node.flags & FLAG.keepColours) === 0 && (node.flags & FULL_SCALE_COLOURS) !== 0;
  for (let j = 0; j < 3; j += 1) out[j] = halve ? Math.floor((c[j]! + 1) / 2) : c[j]!;
  out[3] = c[3]!;
}

const tint = (value: number, by: number): number => Math.min(255, Math.floor((value * by) / 128));

// Walks the visible tree and fills `quads`; returns the number of nodes visited.
export class SceneWalker {
  private readonly colour = [0, 0, 0, 0];
  private readonly corners = new Float64Array(8);
  private readonly uvs = new Float64Array(8);
  private visited = 0;
  private scissor = false;

  constructor(private readonly textures: ReadonlyMap<number, TextureSize>) {}

  walk(frame: FrameNodes, quads: QuadList, pickerBand: boolean): number {
    const { graph } = frame;
    quads.reset();
    this.visited = 0;
    for (const root of graph.roots) {
      const id = graph.nodes[root]!.id;
      this.scissor = pickerBand && id >= PICKER_ROWS_FIRST_ID && id < PICKER_ROWS_END_ID;
      this.draw(frame, quads, root, 0, 0, 0, 1, 128, 128, 128, 128);
    }
    return this.visited;
  }

  private draw(
    frame: FrameNodes,
    quads: QuadList,
    index: number,
    x: number,
    y: number,
    angle: number,
    scale: number,
    r: number,
    g: number,
    b: number,
    a: number,
  ): void {
    const node = frame.current[index]!;
    if (node.visible === false) return;
    this.visited += 1;
    const type = node.flags & TYPE_MASK;
    const theta = (angle * 2 * Math.PI) / TURN;
    const c = Math.cos(theta) * scale;
    const s = Math.sin(theta) * scale;
    if (GROUP.has(type)) {
      const v = node.vertices?.[0];
      const px = v?.[0] ?? 0;
      const py = v?.[1] ?? 0;
      const colour = this.colour;
      cornerColour(node, 0, colour);
      const nx = snap16(x + px * c - py * s);
      const ny = snap16(y + px * s + py * c);
      const nr = tint(colour[0]!, r);
      const ng = tint(colour[1]!, g);
      const nb = tint(colour[2]!, b);
      const na = tint(colour[3]!, a);
      for (const child of frame.graph.children[index]!) {
        this.draw(frame, quads, child, nx, ny, angle + (node.angle ?? 0), scale * (node.scale ?? 1), nr, ng, nb, na);
      }
      return;
    }
    if (QUAD.has(type)) {
      this.quad(node, type, quads, x, y, c, s, r, g, b, a);
    }
    for (const child of frame.graph.children[index]!) this.draw(frame, quads, child, x, y, angle, scale, r, g, b, a);
  }

  private quad(
    node: SceneNode,
    type: number,
    quads: QuadList,
    x: number,
    y: number,
    c: number,
    s: number,
    r: number,
    g: number,
    b: number,
    a: number,
  ): void {
    const textureId = node.texture ?? 0;
    const size = this.textures.get(textureId);
    if (size === undefined) return;
    const corners = this.corners;
    const vs = node.vertices;
    if (vs?.length === 1 && node.size) {
      const [vx, vy] = vs[0]!;
      const [w, h] = node.size;
      corners[0] = corners[6] = vx!;
      corners[2] = corners[4] = vx! + w!;
      corners[1] = corners[3] = vy!;
      corners[5] = corners[7] = vy! + h!;
    } else if (vs?.length === 4) {
      for (let k = 0; k < 4; k += 1) {
        corners[2 * k] = vs[k]![0]!;
        corners[2 * k + 1] = vs[k]![1]!;
      }
    } else {
      return;
    }
    const uv = node.uv ?? DEFAULT_UV;
    const uvs = this.uvs;
    if (uv.length >= 8) {
      for (let k = 0; k < 8; k += 1) uvs[k] = uv[k]!;
    } else {
      uvs[0] = uvs[6] = uv[0]!;
      uvs[2] = uvs[4] = uv[2]!;
      uvs[1] = uvs[3] = uv[1]!;
      uvs[5] = uvs[7] = uv[3]!;
    }
    if (type === NODE_TYPE.sprite) snapTextureCorners(uvs);
    const offset = quads.push(textureId, blendOf(node.blend), this.scissor);
    const out = quads.vertices;
    const colourScale = textureId !== 0 ? 128 : 255;
    const colour = this.colour;
    for (let v = 0; v < 6; v += 1) {
      const k = CORNER_ORDER[v]!;
      const px = corners[2 * k]!;
      const py = corners[2 * k + 1]!;
      cornerColour(node, k, colour);
      const o = offset + v * FLOATS_PER_VERTEX;
      out[o] = snap16(x + px * c - py * s);
      out[o + 1] = snap16(y + px * s + py * c);
      out[o + 2] = uvs[2 * k]! / size.width;
      out[o + 3] = uvs[2 * k + 1]! / size.height;
      out[o + 4] = tint(colour[0]!, r) / colourScale;
      out[o + 5] = tint(colour[1]!, g) / colourScale;
      out[o + 6] = tint(colour[2]!, b) / colourScale;
      out[o + 7] = Math.min(255, 2 * tint(colour[3]!, a)) / 255;
    }
  }
}

// Sprite texture corners: rounded to 1/16, then 0.25 toward the centre of their rectangle.
export function snapTextureCorners(uvs: Float64Array): void {
  for (let axis = 0; axis < 2; axis += 1) {
    let low = Infinity;
    let high = -Infinity;
    for (let k = 0; k < 4; k += 1) {
      low = Math.min(low, uvs[2 * k + axis]!);
      high = Math.max(high, uvs[2 * k + axis]!);
    }
    const centre = (low + high) / 2;
    for (let k = 0; k < 4; k += 1) {
      const v = Math.round(uvs[2 * k + axis]! * 16) / 16;
      uvs[2 * k + axis] = v < centre ? v + 0.25 : v > centre ? v - 0.25 : v;
    }
  }
}
