// The small icons composed from layers of art: the five game conditions, the password key and
// the two map options. Each is composed once, as a 32 × 32 canvas; showing one copies it.
import type { IconLayer, IconLayers } from "./content";

export const ICON_SIZE_PX = 32;
const ALPHA_UNIT = 128;
const CHANNEL_MAX = 255;

// n / d rounded to the nearest integer, halves to even, for n ≥ 0 and d > 0.
export function roundHalfEven(n: number, d: number): number {
  const q = Math.floor(n / d);
  const twice = 2 * (n - q * d);
  if (twice > d) return q + 1;
  if (twice < d) return q;
  return q % 2 === 0 ? q : q + 1;
}

const channel = (value: number, n: number, d: number): number => Math.min(CHANNEL_MAX, roundHalfEven(value * n, d));

// Tints straight-alpha RGBA pixels in place: red, green and blue times r/255, g/255 and b/255,
// alpha times a/128.
export function tintPixels(pixels: Uint8ClampedArray, color: readonly [number, number, number, number]): void {
  const [r, g, b, a] = color;
  for (let i = 0; i < pixels.length; i += 4) {
    pixels[i] = channel(pixels[i]!, r, CHANNEL_MAX);
    pixels[i + 1] = channel(pixels[i + 1]!, g, CHANNEL_MAX);
    pixels[i + 2] = channel(pixels[i + 2]!, b, CHANNEL_MAX);
    pixels[i + 3] = channel(pixels[i + 3]!, a, ALPHA_UNIT);
  }
}

export type ImageLoader = (file: string) => Promise<CanvasImageSource>;

// Each file is loaded and decoded once; every later use shares the same image.
export function sharedImageLoader(doc: Document): ImageLoader {
  const images = new Map<string, Promise<HTMLImageElement>>();
  return (file) => {
    let image = images.get(file);
    if (image === undefined) {
      const element = doc.createElement("img");
      element.src = `/game/${file}`;
      image = element.decode().then(() => element);
      images.set(file, image);
    }
    return image;
  };
}

function squareCanvas(doc: Document): [HTMLCanvasElement, CanvasRenderingContext2D] {
  const canvas = doc.createElement("canvas");
  canvas.width = ICON_SIZE_PX;
  canvas.height = ICON_SIZE_PX;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (context === null) throw new Error("The page cannot draw icons.");
  return [canvas, context];
}

// Draws the layers in order, each cropped to 32 × 32, tinted, then laid over the ones before.
export async function composeIcon(
  doc: Document,
  layers: readonly IconLayer[],
  load: ImageLoader,
): Promise<HTMLCanvasElement> {
  const images = await Promise.all(layers.map((layer) => load(layer.file)));
  const [result, resultContext] = squareCanvas(doc);
  layers.forEach((layer, i) => {
    const [scratch, context] = squareCanvas(doc);
    const { x, y, width, height } = layer.crop;
    context.drawImage(images[i]!, x, y, width, height, 0, 0, ICON_SIZE_PX, ICON_SIZE_PX);
    const pixels = context.getImageData(0, 0, ICON_SIZE_PX, ICON_SIZE_PX);
    tintPixels(pixels.data, layer.color);
    context.putImageData(pixels, 0, 0);
    resultContext.drawImage(scratch, 0, 0);
  });
  return result;
}

export type IconKind = "key" | "option" | "condition" | string;

export interface IconSprites {
  // Composes every icon; later calls return the same promises.
  compose(): void;
  setIconSprite(host: HTMLElement, kind: IconKind, index?: number): void;
}

interface Composed {
  key: Promise<HTMLCanvasElement>;
  options: Promise<HTMLCanvasElement>[];
  conditions: Promise<HTMLCanvasElement>[];
}

export function createIconSprites(
  doc: Document,
  tables: IconLayers,
  load: ImageLoader = sharedImageLoader(doc),
): IconSprites {
  let composed: Composed | null = null;
  const compose = (): Composed => {
    if (composed === null) {
      const make = (layers: readonly IconLayer[]) => {
        const icon = composeIcon(doc, layers, load);
        // An icon whose art cannot load never shows; its hosts keep what they had.
        icon.catch(() => {});
        return icon;
      };
      composed = {
        key: make(tables.key),
        options: tables.options.map(make),
        conditions: tables.conditions.map((condition) => make(condition.layers)),
      };
    }
    return composed;
  };
  return {
    compose() {
      compose();
    },
    setIconSprite(host, kind, index = 0) {
      const key = `${kind}${index}`;
      if (host.dataset.sprite === key) return;
      host.dataset.sprite = key;
      const icons = compose();
      const icon = kind === "key" ? icons.key : kind === "option" ? icons.options[index] : icons.conditions[index];
      if (icon === undefined) return;
      icon.then(
        (source) => {
          if (host.dataset.sprite !== key) return;
          const [canvas, context] = squareCanvas(doc);
          canvas.style.width = "100%";
          canvas.style.height = "100%";
          context.drawImage(source, 0, 0);
          host.replaceChildren(canvas);
        },
        () => {},
      );
    },
  };
}
