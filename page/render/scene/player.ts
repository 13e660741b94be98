// The background scene player: decodes the built-in scene document, loads its textures and
// draws the animated background and the cue-driven highlights in the frames its pacing loop
// (pacing.ts) chooses.
import type { OptionMotion, PickerMotion, SceneCue } from "../../client/types";
import { MOTION_SETTLE_MS, TICKS_PER_MS } from "../list-motion";
import { SceneCues } from "./cues";
import { decodeSceneDocument, type SceneDocument, type TextureRecord } from "./document";
import { SCREEN_HEIGHT_PX, SCREEN_WIDTH_PX } from "../geometry";
import { SceneGl } from "./gl";
import { buildNodeList, FrameNodes, QuadList, SceneGraph, SceneWalker } from "./graph";
import type { SceneLoop } from "./pacing";
import { SCENE_DOCUMENT_GZIP_BASE64 } from "./scene-document";

// What the scene reads every frame; the state application replaces these between frames.
export interface SceneValues {
  sceneEpoch: number;
  sceneOffset: number;
  cue: SceneCue | null;
  picker: PickerMotion | null;
  option: OptionMotion | null;
}

export interface FrameStats {
  nodes: number;
  quads: number;
  drawCalls: number;
}

// `batched` false is the straightforward form: every node copied each frame and one draw per
// quad. Both forms draw the same pixels.
export class ScenePlayer {
  private readonly frameNodes: FrameNodes;
  private readonly cues: SceneCues;
  private readonly walker: SceneWalker;
  private readonly quads = new QuadList();

  constructor(
    private readonly doc: SceneDocument,
    private readonly gl: SceneGl,
    readonly batched = true,
  ) {
    this.frameNodes = new FrameNodes(new SceneGraph(buildNodeList(doc)), !batched);
    this.cues = new SceneCues(doc);
    this.walker = new SceneWalker(gl.sizes);
  }

  // The page-driven parts at `now`, the background's tracks at `backgroundNow`.
  frame(values: SceneValues, now: number, backgroundNow = now): FrameStats {
    const frame = this.frameNodes;
    frame.begin();
    const menuTicks = Math.max(0, backgroundNow + values.sceneOffset - values.sceneEpoch) * TICKS_PER_MS;
    frame.applyTracks(this.doc.tracks, menuTicks);
    this.cues.step(
      frame,
      { cue: values.cue, picker: values.picker, option: values.option, now, menuTicks },
      values.sceneOffset,
    );
    const nodes = this.walker.walk(frame, this.quads, values.picker !== null);
    const { drawCalls } = this.batched ? this.gl.drawBatched(this.quads) : this.gl.drawEach(this.quads);
    return { nodes, quads: this.quads.count, drawCalls };
  }
}

function loadImage(file: string): Promise<HTMLImageElement> {
  const image = new Image();
  image.src = `/game/${file}`;
  return image.decode().then(() => image);
}

// Every texture record's crop, each image file loaded once, all in parallel; one failing image
// fails the whole.
export async function loadTextures(gl: SceneGl, textures: Record<string, TextureRecord>): Promise<void> {
  const images = new Map<string, Promise<HTMLImageElement>>();
  const entries = Object.entries(textures);
  for (const [, record] of entries) {
    if (!images.has(record.file)) images.set(record.file, loadImage(record.file));
  }
  const decoded = await Promise.all(entries.map(([, record]) => images.get(record.file)!));
  entries.forEach(([id, record], i) =>
    gl.addTexture(Number(id), decoded[i]!, record.x, record.y, record.width, record.height),
  );
}

// Prepares the scene on a canvas: the document, the GL program and the textures.
export async function createScenePlayer(canvas: HTMLCanvasElement, batched = true): Promise<ScenePlayer> {
  const doc = await decodeSceneDocument(SCENE_DOCUMENT_GZIP_BASE64);
  const gl = SceneGl.create(canvas);
  await loadTextures(gl, doc.textures);
  return new ScenePlayer(doc, gl, batched);
}

// Starts the background behind every screen, drawn when `loop` says; resolves once the first
// frame is requested and rejects with the reason when the scene cannot start (the page then goes
// on without it). `resolution`: the canvas's pixels per game-screen pixel; the page's style
// scales it to the game screen, so a lower resolution draws the same picture at fewer pixels.
export async function startBackgroundScene(
  backdrop: HTMLElement,
  values: SceneValues,
  loop: SceneLoop,
  resolution = 1,
): Promise<ScenePlayer> {
  const canvas = backdrop.ownerDocument.createElement("canvas");
  canvas.width = Math.round(SCREEN_WIDTH_PX * resolution);
  canvas.height = Math.round(SCREEN_HEIGHT_PX * resolution);
  canvas.className = "weapon-motion";
  backdrop.append(canvas);
  const player = await createScenePlayer(canvas);
  // A still scene keeps the background of its first still frame; the highlights are drawn as
  // they stand once their motion has come to rest.
  let stillBackground: number | null = null;
  loop.start((settled) => {
    const now = Date.now();
    stillBackground = settled ? (stillBackground ?? now) : null;
    player.frame(values, settled ? now + MOTION_SETTLE_MS : now, stillBackground ?? now);
  });
  return player;
}
