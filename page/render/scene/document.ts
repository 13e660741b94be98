// The scene document: its shape, and how the page gets it out of the script that embeds it.

// The keys a track step or a preset can change on a node.
export interface NodeKeys {
  vertices?: number[][];
  size?: number[];
  colors?: number[][];
  visible?: boolean;
  scale?: number;
  angle?: number;
  blend?: number;
  texture?: number;
  uv?: number[];
}

export interface SceneNode extends NodeKeys {
  id: number;
  parent: number;
  flags: number;
}

// `op` is one of OP (scene-format.ts).
export interface TrackStep extends NodeKeys {
  op: number;
  ticks: number;
}

export interface Track {
  node: number;
  steps: TrackStep[];
  loop?: boolean;
  duration?: number;
  hash?: string;
}

export interface TextureRecord {
  file: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

export type PresetMap = Record<string, Track[]>;

export interface NodeOverride extends NodeKeys {
  node: number;
}

export interface SceneDocument {
  textures: Record<string, TextureRecord>;
  nodes: SceneNode[];
  tracks: Track[];
  selectionNodes: SceneNode[];
  ruleNodes: SceneNode[];
  commonNodes: SceneNode[];
  rotationNodes: SceneNode[];
  actionNodes: SceneNode[];
  pickerNodes: SceneNode[];
  optionNodes: SceneNode[];
  illustrationNodes: SceneNode[];
  selectionPresets: PresetMap;
  rulePresets: PresetMap;
  commonPresets: PresetMap;
  rotationPresets: PresetMap;
  actionPresets: PresetMap;
  pickerPresets: PresetMap;
  optionPresets: PresetMap;
  illustrationPresets: PresetMap;
  rotationFrame: NodeOverride[];
}

// base64 → gzip → JSON. The page's policy refuses fetch() (connect-src 'none'), so the bytes go
// through a Blob and the browser's decompression stream instead of a data: URL.
export async function decodeSceneDocument(base64: string): Promise<SceneDocument> {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip"));
  return JSON.parse(await new Response(stream).text()) as SceneDocument;
}
