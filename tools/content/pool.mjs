// The pooled, checked-in form of the content: repeated values stored once and referred to as
// "@" + index, and the version computed over the canonical JSON of the rest.
import { sha256 } from "./images.mjs";

// JSON with object members in ascending key order: the form the version is computed over.
export function canonical(value) {
  if (Array.isArray(value)) return `[${value.map(canonical).join(",")}]`;
  if (value && typeof value === "object") {
    return `{${Object.keys(value)
      .sort()
      .map((key) => `${JSON.stringify(key)}:${canonical(value[key])}`)
      .join(",")}}`;
  }
  return JSON.stringify(value);
}

// Pools every value of the tree that occurs more than once and is longer than a reference to it.
// Values are visited from the top: a repeated record is pooled whole and the values inside it are
// not visited again, so a pool entry never holds a reference.
export function poolTree(tree) {
  const counts = new Map();
  const count = (value) => {
    if (value === null || typeof value !== "object") {
      if (typeof value === "string") counts.set(canonical(value), (counts.get(canonical(value)) ?? 0) + 1);
      return;
    }
    const key = canonical(value);
    counts.set(key, (counts.get(key) ?? 0) + 1);
    for (const child of Array.isArray(value) ? value : Object.values(value)) count(child);
  };
  for (const part of Object.values(tree)) for (const child of Object.values(part)) count(child);

  const excluded = new Set();
  for (;;) {
    const pool = [];
    const index = new Map();
    const uses = new Map();
    const visit = (value) => {
      const isText = typeof value === "string";
      if (isText || (value && typeof value === "object")) {
        const key = canonical(value);
        const reference = `@${index.get(key) ?? pool.length}`;
        if (counts.get(key) >= 2 && key.length > JSON.stringify(reference).length && !excluded.has(key)) {
          if (!index.has(key)) {
            index.set(key, pool.length);
            pool.push(value);
          }
          uses.set(key, (uses.get(key) ?? 0) + 1);
          return `@${index.get(key)}`;
        }
        if (isText) return value;
        if (Array.isArray(value)) return value.map(visit);
        return Object.fromEntries(
          Object.keys(value)
            .sort()
            .map((k) => [k, visit(value[k])]),
        );
      }
      return value;
    };
    const pooled = {};
    for (const part of Object.keys(tree).sort()) {
      pooled[part] = Object.fromEntries(
        Object.keys(tree[part])
          .sort(byNameThenNumber)
          .map((k) => [k, visit(tree[part][k])]),
      );
    }
    // An entry used once saves nothing; drop such entries and pool again.
    const single = [...uses].filter(([, n]) => n < 2).map(([key]) => key);
    if (single.length === 0) return { pool, tree: pooled };
    for (const key of single) excluded.add(key);
  }
}

// Keys such as "options-12-3" sort by their text parts and numerically by their number parts,
// so the file reads in the order an author would expect.
function byNameThenNumber(a, b) {
  const split = (s) => s.split(/([0-9]+)/).map((part, i) => (i % 2 ? Number(part) : part));
  const pa = split(a);
  const pb = split(b);
  for (let i = 0; i < Math.min(pa.length, pb.length); i++) {
    if (pa[i] === pb[i]) continue;
    return typeof pa[i] === "number" && typeof pb[i] === "number"
      ? pa[i] - pb[i]
      : String(pa[i]) < String(pb[i])
        ? -1
        : 1;
  }
  return pa.length - pb.length;
}

// The checked-in form: one pool entry, map or screen per line, so that a change shows as a
// readable diff.
export function render(content) {
  const { pool, tree } = poolTree(content.tree);
  const rest = { pool, tree, iconLayers: content.iconLayers, pageTexts: content.pageTexts, forms: content.forms };
  const version = sha256(canonical(rest));
  const lines = ["{", `"version": ${JSON.stringify(version)},`, '"pool": ['];
  pool.forEach((entry, i) => lines.push(`${canonical(entry)}${i < pool.length - 1 ? "," : ""}`));
  lines.push("],", '"tree": {');
  const parts = Object.keys(tree);
  parts.forEach((part, p) => {
    const keys = Object.keys(tree[part]);
    if (part === "source") {
      lines.push(`${JSON.stringify(part)}: ${canonical(tree[part])}${p < parts.length - 1 ? "," : ""}`);
      return;
    }
    lines.push(`${JSON.stringify(part)}: {`);
    keys.forEach((key, k) =>
      lines.push(`${JSON.stringify(key)}: ${canonical(tree[part][key])}${k < keys.length - 1 ? "," : ""}`),
    );
    lines.push(`}${p < parts.length - 1 ? "," : ""}`);
  });
  lines.push(
    "},",
    `"iconLayers": ${canonical(content.iconLayers)},`,
    `"pageTexts": ${canonical(content.pageTexts)},`,
    `"forms": ${canonical(content.forms)}`,
    "}",
  );
  return `${lines.join("\n")}\n`;
}
