// Reads the RGBA PNGs that the SVG renderer writes and writes them again as small PNGs: indexed
// when the picture has at most 256 colours (every line-art mask does), otherwise reduced to 256
// colours by median cut. Both steps are deterministic, so the same SVG always gives the same bytes.
import { deflateSync, inflateSync } from "node:zlib";

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

const CRC_TABLE = (() => {
  const table = new Int32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c;
  }
  return table;
})();

function crc32(bytes) {
  let c = -1;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Decodes a non-interlaced PNG in 8-bit RGB or RGBA, or indexed at any depth (as this module
// writes them), into { width, height, rgba }.
export function decodePng(bytes) {
  if (!bytes.subarray(0, 8).equals(SIGNATURE)) throw new Error("not a PNG");
  let offset = 8;
  let header;
  let palette;
  let alphas = Buffer.alloc(0);
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString("latin1", offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR")
      header = {
        width: body.readUInt32BE(0),
        height: body.readUInt32BE(4),
        depth: body[8],
        colour: body[9],
        interlace: body[12],
      };
    else if (type === "PLTE") palette = body;
    else if (type === "tRNS") alphas = body;
    else if (type === "IDAT") data.push(body);
    offset += 12 + length;
  }
  const channels = { 2: 3, 3: 1, 6: 4 }[header.colour];
  const indexed = header.colour === 3;
  if (!channels || header.interlace !== 0 || (!indexed && header.depth !== 8) || (indexed && !palette)) {
    throw new Error("only 8-bit RGB(A) and indexed PNGs without interlace are read");
  }
  const raw = inflateSync(Buffer.concat(data));
  const { width, height, depth } = header;
  const stride = Math.ceil((width * channels * depth) / 8);
  // Filters work on whole bytes: the byte one pixel back, at least one.
  const step = Math.max(1, (channels * depth) / 8);
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= step ? pixels[y * stride + i - step] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = i >= step && y > 0 ? pixels[(y - 1) * stride + i - step] : 0;
      const predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      pixels[y * stride + i] = (line[i] + predictor) & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const p = y * width + x;
      if (indexed) {
        const bit = x * depth;
        const index = (pixels[y * stride + (bit >> 3)] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
        palette.copy(rgba, p * 4, index * 3, index * 3 + 3);
        rgba[p * 4 + 3] = index < alphas.length ? alphas[index] : 255;
      } else {
        for (let k = 0; k < 3; k++) rgba[p * 4 + k] = pixels[y * stride + x * channels + k];
        rgba[p * 4 + 3] = channels === 4 ? pixels[y * stride + x * channels + 3] : 255;
      }
    }
  }
  return { width, height, rgba };
}

// Median cut over the distinct colours (weighted by their pixel counts) down to `size` colours.
function medianCut(colours, size) {
  let boxes = [colours];
  const range = (box, k) => {
    let lo = 255;
    let hi = 0;
    for (const c of box) {
      lo = Math.min(lo, c.v[k]);
      hi = Math.max(hi, c.v[k]);
    }
    return hi - lo;
  };
  while (boxes.length < size) {
    let best = -1;
    let bestScore = 0;
    boxes.forEach((box, i) => {
      if (box.length < 2) return;
      const score =
        Math.max(...[0, 1, 2, 3].map((k) => range(box, k))) * Math.log2(1 + box.reduce((n, c) => n + c.count, 0));
      if (score > bestScore) {
        bestScore = score;
        best = i;
      }
    });
    if (best < 0) break;
    const box = boxes[best];
    const ranges = [0, 1, 2, 3].map((k) => range(box, k));
    const axis = ranges.indexOf(Math.max(...ranges));
    box.sort((a, b) => a.v[axis] - b.v[axis] || a.key - b.key);
    const total = box.reduce((n, c) => n + c.count, 0);
    let seen = 0;
    let cut = 1;
    for (; cut < box.length - 1; cut++) {
      seen += box[cut - 1].count;
      if (seen * 2 >= total) break;
    }
    boxes = [...boxes.slice(0, best), box.slice(0, cut), box.slice(cut), ...boxes.slice(best + 1)];
  }
  return boxes.map((box) => {
    const total = box.reduce((n, c) => n + c.count, 0);
    return [0, 1, 2, 3].map((k) => Math.round(box.reduce((s, c) => s + c.v[k] * c.count, 0) / total));
  });
}

// Encodes RGBA pixels as they are, as a truecolour PNG with alpha (for pictures that must not
// lose a colour and have more than 256).
export function encodeRgbaPng({ width, height, rgba }) {
  const stride = width * 4;
  const raw = Buffer.alloc((stride + 1) * height);
  // Each line filtered by "sub" (difference to the pixel on the left): flat runs become zeros.
  for (let y = 0; y < height; y++) {
    raw[y * (stride + 1)] = 1;
    for (let i = 0; i < stride; i++) {
      const left = i >= 4 ? rgba[y * stride + i - 4] : 0;
      raw[y * (stride + 1) + 1 + i] = (rgba[y * stride + i] - left) & 0xff;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 6;
  return Buffer.concat([
    SIGNATURE,
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

function distinctColours(rgba) {
  const colours = new Set();
  for (let p = 0; p < rgba.length; p += 4) colours.add(rgba.readUInt32BE(p));
  return colours.size;
}

// Encodes exactly: indexed when the picture has at most 256 colours, else truecolour.
export function encodeExactPng(image) {
  return distinctColours(image.rgba) <= 256 ? encodeIndexedPng(image) : encodeRgbaPng(image);
}

// Encodes RGBA pixels as an indexed PNG (quantised when there are more than 256 colours).
export function encodeIndexedPng({ width, height, rgba }) {
  const counts = new Map();
  for (let p = 0; p < width * height; p++) {
    const key = rgba.readUInt32BE(p * 4);
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  const keys = [...counts.keys()].sort((a, b) => a - b);
  const colours = keys.map((key) => ({
    key,
    count: counts.get(key),
    v: [key >>> 24, (key >>> 16) & 0xff, (key >>> 8) & 0xff, key & 0xff],
  }));
  let palette;
  const indexOf = new Map();
  if (colours.length <= 256) {
    palette = colours.map((c) => c.v);
    keys.forEach((key, i) => indexOf.set(key, i));
  } else {
    palette = medianCut(colours, 256);
    for (const c of colours) {
      let best = 0;
      let bestDistance = Infinity;
      palette.forEach((p, i) => {
        const d = (p[0] - c.v[0]) ** 2 + (p[1] - c.v[1]) ** 2 + (p[2] - c.v[2]) ** 2 + (p[3] - c.v[3]) ** 2;
        if (d < bestDistance) {
          bestDistance = d;
          best = i;
        }
      });
      indexOf.set(c.key, best);
    }
  }
  // Palette entries with transparency first, so tRNS can stop after the last of them.
  const order = palette.map((_, i) => i).sort((a, b) => (palette[a][3] === 255) - (palette[b][3] === 255) || a - b);
  const remap = new Array(palette.length);
  order.forEach((old, i) => (remap[old] = i));
  const sorted = order.map((i) => palette[i]);
  const depth = sorted.length <= 2 ? 1 : sorted.length <= 4 ? 2 : sorted.length <= 16 ? 4 : 8;
  const perByte = 8 / depth;
  const stride = Math.ceil(width / perByte);
  const raw = Buffer.alloc((stride + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const index = remap[indexOf.get(rgba.readUInt32BE((y * width + x) * 4))];
      const at = y * (stride + 1) + 1 + Math.floor(x / perByte);
      raw[at] |= index << (8 - depth - (x % perByte) * depth);
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = depth;
  header[9] = 3;
  const transparent = sorted.filter((c) => c[3] !== 255).length;
  return Buffer.concat([
    SIGNATURE,
    chunk("IHDR", header),
    chunk("PLTE", Buffer.from(sorted.flatMap((c) => c.slice(0, 3)))),
    ...(transparent ? [chunk("tRNS", Buffer.from(sorted.slice(0, transparent).map((c) => c[3])))] : []),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}
