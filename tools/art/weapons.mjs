// Weapon and item icons: side-view silhouettes, muzzle to the right, in near-white on
// transparency, with the seams, ports and rails cut out as thin lines so the shape reads as line
// art when the page tints it. Each class is assembled from a few parts; the weapon's `art`
// record (length, optic, bipod…) varies them.
import { el, path, points, svg } from "./svg.mjs";

const INK = "#f4f6f6";

// Parts are filled shapes (ink) and cut lines (knocked out of the ink by a mask).
class Drawing {
  constructor() {
    this.ink = [];
    this.cuts = [];
  }
  rect(x, y, w, h, r = 0) {
    this.ink.push(el("rect", { x, y, width: w, height: h, rx: r || undefined }));
    return this;
  }
  poly(list) {
    this.ink.push(el("polygon", { points: points(list) }));
    return this;
  }
  circle(cx, cy, r) {
    this.ink.push(el("circle", { cx, cy, r }));
    return this;
  }
  line(x1, y1, x2, y2, width = 2.5) {
    this.ink.push(el("line", { x1, y1, x2, y2, stroke: INK, "stroke-width": width, "stroke-linecap": "round" }));
    return this;
  }
  stroke(d, width = 2.5) {
    this.ink.push(
      el("path", {
        d,
        fill: "none",
        stroke: INK,
        "stroke-width": width,
        "stroke-linecap": "round",
        "stroke-linejoin": "round",
      }),
    );
    return this;
  }
  cut(x1, y1, x2, y2, width = 1.5) {
    this.cuts.push(el("line", { x1, y1, x2, y2, stroke: "#000", "stroke-width": width, "stroke-linecap": "butt" }));
    return this;
  }
  cutRect(x, y, w, h) {
    this.cuts.push(el("rect", { x, y, width: w, height: h, fill: "none", stroke: "#000", "stroke-width": 1.5 }));
    return this;
  }
  cutCircle(cx, cy, r, fill = false) {
    this.cuts.push(el("circle", { cx, cy, r, fill: fill ? "#000" : "none", stroke: "#000", "stroke-width": 1.5 }));
    return this;
  }
  render(width, height, id) {
    const mask = el("mask", { id, maskUnits: "userSpaceOnUse", x: 0, y: 0, width, height }, [
      el("rect", { width, height, fill: "#fff" }),
      ...this.cuts,
    ]);
    return svg(width, height, el("g", { fill: INK, mask: `url(#${id})` }, this.ink), mask);
  }
}

// A long gun laid out along the icon: stock, receiver, fore-end and barrel, then its extras.
function longGun(d, W, a, shape) {
  const L = a.length ?? 1;
  const mid = 44;
  const stockEnd = shape.stock === "none" ? 14 : W * shape.stockFrac;
  const receiverEnd = stockEnd + W * shape.receiverFrac;
  const muzzle = W - 6;
  // The barrel shows beyond the fore-end; the weapon's length stretches only the barrel.
  const foreEnd = Math.max(receiverEnd + 16, muzzle - W * (shape.barrelFrac ?? 0.12) * L);
  // Stock.
  if (shape.stock === "solid")
    d.poly([
      [6, mid - 6],
      [stockEnd, mid - 8],
      [stockEnd, mid + 8],
      [stockEnd - 22, mid + 10],
      [6, mid + 20],
    ]);
  if (shape.stock === "skeleton" || shape.stock === "tube") {
    d.rect(6, mid - 6, 5, 26, 1).line(8, mid - 4, stockEnd, mid - 5, 3.5);
    if (shape.stock === "skeleton") d.line(8, mid + 16, stockEnd, mid + 6, 3);
  }
  if (shape.stock === "wood")
    d.poly([
      [6, mid - 4],
      [stockEnd, mid - 7],
      [stockEnd, mid + 7],
      [stockEnd - 30, mid + 9],
      [6, mid + 22],
    ]).cut(14, mid - 2, 14, mid + 19);
  // Receiver with ejection port and seam.
  d.rect(stockEnd, mid - 9, receiverEnd - stockEnd, 18, 1.5);
  d.cutRect(stockEnd + (receiverEnd - stockEnd) * 0.45, mid - 5, (receiverEnd - stockEnd) * 0.22, 6);
  d.cut(stockEnd + 4, mid + 4, receiverEnd - 4, mid + 4);
  // Fore-end and barrel.
  d.rect(receiverEnd, mid - 7, foreEnd - receiverEnd, 14, 2);
  // Vent slots along the front half of the fore-end.
  for (let x = receiverEnd + 10; x < receiverEnd + (foreEnd - receiverEnd) * 0.6; x += 14) d.cutRect(x, mid - 3, 6, 3);
  d.rect(foreEnd, mid - 3, muzzle - foreEnd, 6);
  d.rect(muzzle - 12, mid - 4.5, 12, 9, 1).cut(muzzle - 6, mid - 4.5, muzzle - 6, mid + 4.5, 1.2);
  d.poly([
    [foreEnd - 2, mid - 7],
    [foreEnd + 2, mid - 15],
    [foreEnd + 6, mid - 15],
    [foreEnd + 8, mid - 7],
  ]);
  // Top rail teeth.
  if (shape.rail) {
    d.rect(stockEnd + 6, mid - 13, receiverEnd - stockEnd - 12, 4);
    for (let x = stockEnd + 10; x < receiverEnd - 8; x += 6) d.cut(x, mid - 13, x, mid - 10, 1.2);
  }
  // Grip and trigger guard.
  const gripX = shape.grip ?? stockEnd + 10;
  d.poly([
    [gripX, mid + 8],
    [gripX + 16, mid + 8],
    [gripX + 11, mid + 34],
    [gripX - 3, mid + 34],
  ]);
  d.stroke(
    path([
      ["M", gripX + 16, mid + 9],
      ["Q", gripX + 30, mid + 24, gripX + 36, mid + 9],
    ]),
    2.2,
  );
  return { stockEnd, receiverEnd, foreEnd, muzzle, mid, gripX };
}

function magazine(d, x, mid, long, curve = 6) {
  d.poly([
    [x, mid + 9],
    [x + 16, mid + 9],
    [x + 16 + curve, mid + 9 + long],
    [x + curve, mid + 11 + long],
  ]);
  d.cut(x + 4, mid + 14, x + 4 + curve * 0.7, mid + 7 + long);
}

function optic(d, kind, x, mid) {
  if (!kind) return;
  if (kind === "dot") {
    d.rect(x, mid - 24, 30, 12, 3).rect(x + 6, mid - 13, 18, 4);
    d.cutCircle(x + 22, mid - 18, 3);
  } else {
    const long = kind === "scope-long" ? 96 : kind === "scope" ? 72 : 54;
    d.rect(x, mid - 24, long, 9, 3)
      .rect(x - 6, mid - 27, 14, 15, 3)
      .rect(x + long - 10, mid - 28, 16, 17, 3);
    d.rect(x + 14, mid - 15, 6, 5).rect(x + long - 24, mid - 15, 6, 5);
    d.rect(x + long * 0.45, mid - 31, 8, 8, 1);
  }
}

function bipod(d, x, mid) {
  d.line(x, mid + 6, x - 14, mid + 40, 3)
    .line(x + 4, mid + 6, x + 14, mid + 40, 3)
    .rect(x - 4, mid + 2, 12, 7, 2);
}

const GUNS = {
  rifle: (d, W, a) => {
    const g = longGun(d, W, a, { stock: "solid", stockFrac: 0.22, receiverFrac: 0.33, rail: true });
    magazine(d, g.stockEnd + (g.receiverEnd - g.stockEnd) * 0.55, g.mid, 28, 8);
    optic(d, a.optic, g.stockEnd + 24, g.mid);
    if (a.bipod) bipod(d, g.foreEnd - 10, g.mid);
    if (a.grip) d.rect(g.receiverEnd + 20, g.mid + 6, 8, 18, 2);
  },
  "battle-rifle": (d, W, a) => {
    const g = longGun(d, W, a, { stock: "wood", stockFrac: 0.24, receiverFrac: 0.3 });
    magazine(d, g.stockEnd + (g.receiverEnd - g.stockEnd) * 0.55, g.mid, 20, 2);
    optic(d, a.optic, g.stockEnd + 20, g.mid);
  },
  carbine: (d, W, a) => {
    const g = longGun(d, W, a, {
      stock: a.skeleton ? "skeleton" : "tube",
      stockFrac: 0.2,
      receiverFrac: 0.34,
      rail: true,
    });
    magazine(d, g.stockEnd + (g.receiverEnd - g.stockEnd) * 0.55, g.mid, 26, 8);
    optic(d, a.optic, g.stockEnd + 26, g.mid);
  },
  bullpup: (d, W, a) => {
    const g = longGun(d, W, a, { stock: "none", stockFrac: 0, receiverFrac: 0.5, grip: W * 0.38 });
    d.rect(14, g.mid - 12, W * 0.5, 6, 2);
    magazine(d, 40, g.mid, 22, 6);
    optic(d, a.optic, W * 0.24, g.mid);
  },
  lever: (d, W, a) => {
    const g = longGun(d, W, a, { stock: "wood", stockFrac: 0.3, receiverFrac: 0.14, barrelFrac: 0.28 });
    d.rect(g.receiverEnd, g.mid + 3, g.muzzle - g.receiverEnd - 40, 4, 2);
    d.stroke(
      path([
        ["M", g.gripX + 2, g.mid + 10],
        ["Q", g.gripX + 2, g.mid + 32, g.gripX + 34, g.mid + 24],
        ["L", g.gripX + 40, g.mid + 9],
      ]),
      3,
    );
  },
  sniper: (d, W, a) => {
    const g = longGun(d, W, a, { stock: "solid", stockFrac: 0.24, receiverFrac: 0.24, barrelFrac: 0.26 });
    if (a.semi) magazine(d, g.stockEnd + 30, g.mid, 14, 0);
    else d.line(g.stockEnd + 44, g.mid - 2, g.stockEnd + 50, g.mid + 14, 3).circle(g.stockEnd + 51, g.mid + 16, 3.5);
    optic(d, a.optic, g.stockEnd + 8, g.mid);
  },
  "anti-materiel": (d, W, a) => {
    const g = longGun(d, W, a, { stock: "solid", stockFrac: 0.2, receiverFrac: 0.3, barrelFrac: 0.28 });
    magazine(d, g.stockEnd + 40, g.mid, 16, 0);
    d.rect(g.muzzle - 20, g.mid - 7, 18, 14, 2)
      .cut(g.muzzle - 14, g.mid - 7, g.muzzle - 14, g.mid + 7)
      .cut(g.muzzle - 8, g.mid - 7, g.muzzle - 8, g.mid + 7);
    optic(d, a.optic, g.stockEnd + 4, g.mid);
    if (a.bipod) bipod(d, g.foreEnd + 20, g.mid);
  },
  lmg: (d, W, a) => {
    const g = longGun(d, W, a, {
      stock: "solid",
      stockFrac: 0.2,
      receiverFrac: 0.34,
      barrelFrac: 0.16,
      rail: !a.handle,
    });
    if (a.box)
      d.rect(g.stockEnd + 44, g.mid + 9, 34, 26, 3).cut(g.stockEnd + 48, g.mid + 20, g.stockEnd + 74, g.mid + 20);
    else
      d.stroke(
        path([
          ["M", g.stockEnd + 60, g.mid + 9],
          ["Q", g.stockEnd + 40, g.mid + 34, g.stockEnd + 70, g.mid + 36],
        ]),
        5,
      );
    if (a.handle)
      d.stroke(
        path([
          ["M", g.receiverEnd - 30, g.mid - 9],
          ["L", g.receiverEnd - 26, g.mid - 20],
          ["H", g.receiverEnd + 6],
          ["L", g.receiverEnd + 10, g.mid - 9],
        ]),
        3,
      );
    if (a.shield) d.rect(g.receiverEnd - 10, g.mid - 30, 10, 30, 1);
    if (a.grip) d.rect(g.receiverEnd + 24, g.mid + 6, 9, 20, 2);
    if (a.bipod) bipod(d, g.foreEnd + 4, g.mid);
  },
  launcher: (d, W, a) => {
    const g = longGun(d, W, a, { stock: "tube", stockFrac: 0.22, receiverFrac: 0.16, barrelFrac: 0.5 });
    d.rect(g.receiverEnd, g.mid - 13, g.muzzle - g.receiverEnd, 26, 6);
    d.cutCircle(g.muzzle - 6, g.mid, 7);
    d.rect(g.receiverEnd + 30, g.mid - 22, 6, 9).rect(g.receiverEnd + 20, g.mid - 24, 26, 4);
  },
  rocket: (d, W) => {
    const mid = 40;
    d.rect(6, mid - 12, W - 12, 24, 4);
    d.poly([
      [6, mid - 16],
      [22, mid - 12],
      [22, mid + 12],
      [6, mid + 16],
    ]);
    d.poly([
      [W - 6, mid - 15],
      [W - 26, mid - 12],
      [W - 26, mid + 12],
      [W - 6, mid + 15],
    ]);
    d.cut(60, mid - 12, 60, mid + 12).cut(W - 60, mid - 12, W - 60, mid + 12);
    d.rect(W * 0.42, mid + 12, 14, 30, 2).rect(W * 0.58, mid + 12, 10, 22, 2);
    d.rect(W * 0.46, mid - 26, 34, 14, 2).cutRect(W * 0.46 + 6, mid - 22, 22, 6);
  },
  shotgun: (d, W, a) => {
    const g = longGun(d, W, a, { stock: "solid", stockFrac: 0.24, receiverFrac: 0.22, barrelFrac: 0.3 });
    d.rect(g.receiverEnd, g.mid + 3, g.muzzle - g.receiverEnd - 24, 6, 3);
    if (a.pump)
      d.rect(g.receiverEnd + 24, g.mid + 1, 48, 12, 3)
        .cut(g.receiverEnd + 34, g.mid + 2, g.receiverEnd + 34, g.mid + 12)
        .cut(g.receiverEnd + 44, g.mid + 2, g.receiverEnd + 44, g.mid + 12)
        .cut(g.receiverEnd + 54, g.mid + 2, g.receiverEnd + 54, g.mid + 12);
    if (a.drum) d.circle(g.stockEnd + 52, g.mid + 24, 16).cutCircle(g.stockEnd + 52, g.mid + 24, 6);
  },
  double: (d, W, a) => {
    const g = longGun(d, W, a, { stock: "wood", stockFrac: 0.3, receiverFrac: 0.1, barrelFrac: 0.5 });
    d.rect(g.receiverEnd, g.mid - 5, g.muzzle - g.receiverEnd, 10, 2).cut(g.receiverEnd + 2, g.mid, g.muzzle, g.mid);
    for (let x = 20; x < g.stockEnd - 30; x += 8) d.cut(x, g.mid + 2, x + 4, g.mid + 10);
  },
  smg: (d, W, a) => {
    const g = longGun(d, W, a, {
      stock: "skeleton",
      stockFrac: 0.2,
      receiverFrac: 0.4,
      barrelFrac: a.suppressor ? 0.22 : 0.1,
      rail: true,
    });
    if (a.sideMag)
      d.rect(g.stockEnd + 70, g.mid - 9, 14, 40, 2).cut(g.stockEnd + 74, g.mid, g.stockEnd + 74, g.mid + 26);
    else magazine(d, g.stockEnd + 58, g.mid, 30, 0);
    if (a.suppressor)
      d.rect(g.foreEnd - 4, g.mid - 8, g.muzzle - g.foreEnd + 4, 16, 6).cut(
        g.foreEnd + 10,
        g.mid - 8,
        g.foreEnd + 10,
        g.mid + 8,
      );
  },
  pdw: (d, W, a) => {
    const g = longGun(d, W, a, { stock: "none", stockFrac: 0, receiverFrac: 0.62, barrelFrac: 0.08, grip: W * 0.42 });
    d.rect(20, g.mid - 18, W * 0.62 - 10, 9, 3).cut(30, g.mid - 14, W * 0.58, g.mid - 14);
    d.poly([
      [10, g.mid - 9],
      [24, g.mid - 9],
      [24, g.mid + 12],
      [10, g.mid + 22],
    ]);
    d.rect(W * 0.7, g.mid + 8, 9, 18, 2);
  },
};

// Handguns share a slide, a frame and an angled grip.
function handgun(d, W, a, kind) {
  const L = a.length ?? 1;
  const top = 26;
  const front = Math.min(W - 6, 40 + 110 * L);
  if (kind === "revolver") {
    d.rect(70, top + 4, front - 70, 10, 2).rect(front - 8, top, 6, 5);
    d.rect(44, top + 2, 34, 22, 5);
    for (let x = 50; x < 76; x += 8) d.cut(x, top + 5, x, top + 21);
    d.poly([
      [24, top],
      [46, top + 2],
      [46, top + 18],
      [30, top + 22],
    ]);
  } else if (kind === "flare-pistol") {
    d.rect(44, top, front - 44, 22, 4);
    d.cutCircle(front - 8, top + 11, 7);
    d.cut(60, top + 4, front - 22, top + 4);
  } else {
    d.rect(24, top, front - 24, 16, 2);
    for (let x = 32; x < 60; x += 5) d.cut(x, top + 3, x, top + 13, 1.3);
    d.cut(front - 36, top + 4, front - 14, top + 4);
    d.rect(30, top + 16, front - 44, 8, 2);
  }
  if (a.hammer)
    d.poly([
      [18, top - 4],
      [28, top],
      [28, top + 8],
      [20, top + 6],
    ]);
  if (a.lamp) d.rect(front - 46, top + 24, 36, 10, 3).cutCircle(front - 12, top + 29, 3, true);
  const gripTop = top + 20;
  d.poly([
    [30, gripTop],
    [62, gripTop],
    [54, gripTop + 46],
    [22, gripTop + 46],
  ]);
  for (let y = gripTop + 12; y < gripTop + 42; y += 7)
    d.cut(30 - (y - gripTop) * 0.17, y, 56 - (y - gripTop) * 0.17, y, 1.3);
  d.stroke(
    path([
      ["M", 62, gripTop + 2],
      ["Q", 66, gripTop + 20, 84, gripTop + 4],
    ]),
    2.2,
  );
  if (kind === "machine-pistol") {
    d.poly([
      [34, gripTop + 46],
      [52, gripTop + 46],
      [50, gripTop + 64],
      [32, gripTop + 64],
    ]);
    d.stroke(
      path([
        ["M", 24, top + 10],
        ["L", 6, top + 12],
        ["L", 6, top + 44],
        ["L", 26, top + 40],
      ]),
      2.5,
    );
  }
}

const ITEMS = {
  frag: (d) => {
    d.rect(30, 30, 36, 52, 14)
      .rect(40, 20, 16, 12, 2)
      .poly([
        [56, 22],
        [74, 34],
        [70, 38],
        [56, 30],
      ]);
    d.stroke("M34 22C24 22 22 12 30 10", 2.5);
    for (let y = 42; y < 78; y += 9) d.cut(30, y, 66, y);
    d.cut(48, 30, 48, 82);
  },
  smoke: (d) => {
    d.rect(32, 22, 32, 62, 3)
      .rect(36, 14, 24, 9, 2)
      .poly([
        [60, 16],
        [74, 30],
        [70, 33],
        [60, 24],
      ]);
    d.cut(32, 36, 64, 36).cut(32, 72, 64, 72);
    for (let x = 38; x < 62; x += 6) d.cutCircle(x, 80, 1.2, true);
  },
  disc: (d) => {
    d.ink.push(el("ellipse", { cx: 48, cy: 56, rx: 36, ry: 14 }));
    d.rect(12, 42, 72, 14, 0);
    d.ink.push(el("ellipse", { cx: 48, cy: 42, rx: 36, ry: 14 }));
    d.cuts.push(el("ellipse", { cx: 48, cy: 42, rx: 22, ry: 8, fill: "none", stroke: "#000", "stroke-width": 1.5 }));
    d.cutCircle(48, 42, 3, true);
  },
  mine: (d) => {
    d.rect(14, 34, 48, 40, 4).cutRect(20, 40, 36, 28);
    d.circle(62, 54, 7);
    d.line(70, 54, 92, 54, 1.5);
    for (const x of [76, 82, 88]) d.line(x, 50, x, 58, 1);
  },
  dressing: (d) => {
    d.rect(14, 40, 46, 36, 16).rect(36, 40, 50, 36, 2);
    d.cutCircle(26, 58, 7);
    d.cut(52, 50, 52, 66, 3).cut(44, 58, 60, 58, 3);
  },
  visor: (d) => {
    d.rect(10, 40, 76, 26, 10).rect(6, 48, 84, 6, 3);
    d.cutRect(18, 45, 24, 15).cutRect(54, 45, 24, 15);
    d.stroke("M20 40C20 20 76 20 76 40", 3);
  },
  beacon: (d) => {
    d.poly([
      [44, 90],
      [52, 90],
      [48, 96],
    ])
      .rect(42, 40, 12, 52, 2)
      .rect(36, 28, 24, 14, 4);
    d.circle(48, 20, 8).cutCircle(48, 20, 3, true);
    d.stroke("M28 12C22 18 22 26 28 32M68 12C74 18 74 26 68 32", 2);
  },
  harness: (d) => {
    d.stroke("M30 14L48 48L66 14M24 60H72M48 48V88", 5);
    d.rect(38, 40, 20, 18, 4).cutRect(43, 44, 10, 10);
    d.stroke("M14 88C30 70 66 70 82 88", 3);
  },
  stake: (d) => {
    d.poly([
      [40, 20],
      [56, 20],
      [52, 82],
      [48, 94],
      [44, 82],
    ]);
    for (let y = 28; y < 76; y += 8) d.cut(40, y, 56, y + 4);
    d.stroke("M24 30L34 38L26 44L36 52M72 30L62 38L70 44L60 52", 2.5);
  },
  mortar: (d) => {
    d.rect(36, 14, 22, 62, 4).poly([
      [36, 76],
      [58, 76],
      [70, 92],
      [24, 92],
    ]);
    d.cut(36, 30, 58, 30).cut(36, 60, 58, 60);
    d.circle(47, 8, 5);
  },
};

export function weaponSvg(weapon, icon) {
  const d = new Drawing();
  const a = weapon.art;
  const W = icon.width;
  if (GUNS[a.class]) GUNS[a.class](d, W, a);
  else if (["pistol", "revolver", "machine-pistol", "flare-pistol"].includes(a.class)) handgun(d, W, a, a.class);
  else if (ITEMS[a.class]) ITEMS[a.class](d);
  else throw new Error(`weapon ${weapon.id}: no drawing for class "${a.class}"`);
  return d.render(W, icon.height, `cuts-${weapon.id}`);
}
