// Small helpers for writing SVG by hand: numbers with a fixed precision (so output never depends
// on float noise), elements, and a seeded random source.

export function n(value) {
  const rounded = Math.round(value * 100) / 100;
  return Object.is(rounded, -0) ? "0" : String(rounded);
}

export function attrs(values) {
  return Object.entries(values)
    .filter(([, v]) => v !== undefined && v !== null && v !== false)
    .map(([k, v]) => ` ${k}="${typeof v === "number" ? n(v) : v}"`)
    .join("");
}

export function el(name, values = {}, children = "") {
  const body = Array.isArray(children) ? children.join("") : children;
  return body === "" ? `<${name}${attrs(values)}/>` : `<${name}${attrs(values)}>${body}</${name}>`;
}

export function svg(width, height, children, defs = "") {
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">` +
    (defs ? `<defs>${defs}</defs>` : "") +
    (Array.isArray(children) ? children.join("") : children) +
    "</svg>"
  );
}

export function points(list) {
  return list.map(([x, y]) => `${n(x)},${n(y)}`).join(" ");
}

// A path "d" from a list of [command, ...numbers].
export function path(commands) {
  return commands.map(([c, ...v]) => c + v.map(n).join(" ")).join("");
}

// mulberry32: small, fast and the same on every machine.
export function random(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    int: (lo, hi) => lo + Math.floor(next() * (hi - lo + 1)),
    pick: (list) => list[Math.floor(next() * list.length)],
    chance: (p) => next() < p,
  };
}
