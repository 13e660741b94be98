// Map art from one building plan per map: the floor plan layers (masks the page tints amber), the
// grid under them, and the top-down preview of the same building in its surroundings. Plans are
// laid out on a grid of cells from the map's dimensions, `levels`, `basement` and `art` record,
// with a seeded random source, so every run draws the same buildings.
import { PREVIEW_HEIGHT, PREVIEW_WIDTH, FLOOR_HEIGHT, FLOOR_WIDTH } from "../content/images.mjs";
import { el, n, random, svg } from "./svg.mjs";

const CELL = 16;
const GRID_W = 30;
const GRID_H = 26;
const ORIGIN_X = (FLOOR_WIDTH - GRID_W * CELL) / 2;
const ORIGIN_Y = (FLOOR_HEIGHT - GRID_H * CELL) / 2;
const INK = "#ffffff";

// How the interior is divided, by setting: large halls for sheds and docks, small rooms for
// civic buildings.
const SETTINGS = {
  marsh: { room: 40, hall: 0.3, pillars: true },
  airfield: { room: 70, hall: 0.5, pillars: true },
  industrial: { room: 90, hall: 0.6, pillars: true },
  civic: { room: 22, hall: 0.1, corridor: true, shelves: true },
  road: { room: 30, hall: 0.2 },
  canal: { room: 34, hall: 0.25 },
  urban: { room: 48, hall: 0.35, pillars: true },
  port: { room: 80, hall: 0.5, pillars: true },
  tower: { room: 36, hall: 0.2, corridor: true, shelves: true },
  hill: { room: 30, hall: 0.2, corridor: true },
  snow: { room: 26, hall: 0.15 },
  rail: { room: 70, hall: 0.5, pillars: true },
};

// --- planning ---------------------------------------------------------------------------------

function footprint(map) {
  const width = Number(map.dimensions[2]);
  const depth = Number(map.dimensions[1]);
  const ratio = width / depth;
  let w;
  let h;
  if (ratio * 22 <= 26) {
    h = 22;
    w = Math.round(22 * ratio);
  } else {
    w = 26;
    h = Math.round(26 / ratio);
  }
  w = Math.max(14, Math.min(26, w));
  h = Math.max(12, Math.min(22, h));
  return { x: Math.floor((GRID_W - w) / 2), y: Math.floor((GRID_H - h) / 2), w, h };
}

function inside(outer, inner) {
  return (
    inner.x >= outer.x &&
    inner.y >= outer.y &&
    inner.x + inner.w <= outer.x + outer.w &&
    inner.y + inner.h <= outer.y + outer.h
  );
}

// Splits a level's rectangle into rooms. Every split wall gets a door, so the rooms of a level
// always connect; a split never runs through the stair core.
function divide(rect, rng, style, core, walls, rooms, depth = 0) {
  const area = rect.w * rect.h;
  const stop = area <= style.room || (depth > 0 && rng.chance(style.hall * (area < style.room * 3 ? 1 : 0.3)));
  const vertical = rect.w > rect.h ? true : rect.w < rect.h ? false : rng.chance(0.5);
  const span = vertical ? rect.w : rect.h;
  if (stop || span < 8) {
    rooms.push(rect);
    return;
  }
  const corridor = style.corridor && depth === 0 && span >= 14;
  for (let attempt = 0; attempt < 6; attempt++) {
    const at = rng.int(4, span - 4 - (corridor ? 2 : 0));
    const cuts = corridor ? [at, at + 2] : [at];
    const crossesCore = cuts.some((c) =>
      vertical
        ? rect.x + c > core.x && rect.x + c < core.x + core.w
        : rect.y + c > core.y && rect.y + c < core.y + core.h,
    );
    if (crossesCore) continue;
    const parts = [];
    let from = 0;
    for (const c of [...cuts, span]) {
      parts.push(
        vertical
          ? { x: rect.x + from, y: rect.y, w: c - from, h: rect.h }
          : { x: rect.x, y: rect.y + from, w: rect.w, h: c - from },
      );
      from = c;
    }
    for (const c of cuts) {
      const wall = vertical
        ? { x1: rect.x + c, y1: rect.y, x2: rect.x + c, y2: rect.y + rect.h }
        : { x1: rect.x, y1: rect.y + c, x2: rect.x + rect.w, y2: rect.y + c };
      const length = vertical ? rect.h : rect.w;
      // With a corridor, each wall gets a door at each end third so both sides reach it.
      const doors =
        corridor && length >= 10
          ? [rng.int(1, Math.floor(length / 3)), rng.int(Math.ceil((2 * length) / 3), length - 2)]
          : [rng.int(1, length - 2)];
      walls.push({
        ...wall,
        gaps: doors.map((t) => [t, t + 1]),
        doors: doors.map((t) => ({ t, side: rng.chance(0.5) ? 1 : -1 })),
      });
    }
    if (corridor) {
      divide(parts[0], rng, style, core, walls, rooms, depth + 1);
      rooms.push({ ...parts[1], corridor: true });
      divide(parts[2], rng, style, core, walls, rooms, depth + 1);
    } else {
      parts.forEach((part) => divide(part, rng, style, core, walls, rooms, depth + 1));
    }
    return;
  }
  rooms.push(rect);
}

function exteriorWalls(rect, rng, entrances, windows) {
  const sides = [
    { x1: rect.x, y1: rect.y, x2: rect.x + rect.w, y2: rect.y },
    { x1: rect.x + rect.w, y1: rect.y, x2: rect.x + rect.w, y2: rect.y + rect.h },
    { x1: rect.x, y1: rect.y + rect.h, x2: rect.x + rect.w, y2: rect.y + rect.h },
    { x1: rect.x, y1: rect.y, x2: rect.x, y2: rect.y + rect.h },
  ];
  return sides.map((side, i) => {
    const length = Math.abs(side.x2 - side.x1) + Math.abs(side.y2 - side.y1);
    const gaps = [];
    const doors = [];
    const glazing = [];
    if (entrances.includes(i)) {
      const t = rng.int(3, length - 5);
      gaps.push([t, t + 2]);
      doors.push({ t, width: 2, side: i < 2 ? -1 : 1 });
    }
    if (windows) {
      for (let t = 2; t < length - 2; t += 3) {
        if (gaps.some(([a, b]) => t + 1.5 > a - 1 && t < b + 1)) continue;
        glazing.push([t, t + 1.5]);
      }
    }
    return { ...side, exterior: true, gaps: [...gaps, ...glazing], doors, windows: glazing };
  });
}

export function planBuilding(map) {
  const rng = random(map.art.seed * 7919 + map.id);
  const style = SETTINGS[map.art.setting] ?? SETTINGS.urban;
  const base = footprint(map);
  const ground = map.basement ? 1 : 0;
  // The stair core sits in the same place on every level.
  const core = { w: 2, h: 4 };
  core.x = base.x + rng.int(4, base.w - 6);
  core.y = base.y + rng.int(4, base.h - 8);
  const lift = rng.chance(0.5) ? { x: core.x + 2, y: core.y, w: 2, h: 2 } : null;

  const levels = [];
  let rect = base;
  for (let level = 0; level < map.levels; level++) {
    if (level < ground) {
      rect = { x: base.x + 2, y: base.y + 2, w: base.w - 4, h: base.h - 4 };
    } else if (level === ground) {
      rect = base;
    } else {
      // Upper floors step back from one or two sides, never past the stair core.
      for (let attempt = 0; attempt < 8; attempt++) {
        const cut = { ...rect };
        const side = rng.int(0, 3);
        const by = rng.int(2, Math.max(2, Math.floor((side % 2 ? cut.w : cut.h) / 4)));
        if (side === 0) {
          cut.y += by;
          cut.h -= by;
        }
        if (side === 1) {
          cut.w -= by;
        }
        if (side === 2) {
          cut.h -= by;
        }
        if (side === 3) {
          cut.x += by;
          cut.w -= by;
        }
        if (
          inside(cut, { x: core.x - 1, y: core.y - 1, w: core.w + (lift ? 4 : 2), h: core.h + 2 }) &&
          cut.w >= 10 &&
          cut.h >= 8
        ) {
          rect = cut;
          break;
        }
      }
    }
    const walls = exteriorWalls(rect, rng, level === ground ? [0, 2, rng.int(1, 3)] : [], level >= ground);
    const rooms = [];
    divide(rect, rng, style, { x: core.x, y: core.y, w: core.w + (lift ? 2 : 0), h: core.h }, walls, rooms);
    const pillars = [];
    const fixtures = [];
    const keepClear = { x: core.x - 1, y: core.y - 1, w: core.w + (lift ? 4 : 2), h: core.h + 2 };
    const clear = (f) =>
      f.x + f.w <= keepClear.x ||
      f.x >= keepClear.x + keepClear.w ||
      f.y + f.h <= keepClear.y ||
      f.y >= keepClear.y + keepClear.h;
    const place = (f) => clear(f) && fixtures.push(f);
    for (const room of rooms) {
      if (room.corridor) continue;
      if (style.pillars && room.w >= 8 && room.h >= 8) {
        for (let x = room.x + 3; x < room.x + room.w - 1; x += 4) {
          for (let y = room.y + 3; y < room.y + room.h - 1; y += 4) {
            if (!inside(keepClear, { x, y, w: 0, h: 0 })) pillars.push({ x, y });
          }
        }
        // Machines, crates or parked plant between the columns of a hall.
        for (let k = rng.int(2, 4); k > 0; k--) {
          const w = rng.int(1, 2) + 0.5;
          const h = rng.int(1, 2) + 0.5;
          const x = room.x + 1 + 4 * rng.int(0, Math.max(0, Math.floor((room.w - 4) / 4))) + 0.75;
          const y = room.y + 1 + 4 * rng.int(0, Math.max(0, Math.floor((room.h - 4) / 4))) + 0.75;
          if (x + w < room.x + room.w - 0.5 && y + h < room.y + room.h - 0.5) place({ x, y, w, h });
        }
      } else if (style.shelves && room.w >= 5 && room.h >= 5 && rng.chance(0.6)) {
        // Rows of shelving or beds, across the room's shorter side.
        const across = room.w >= room.h;
        for (let t = 1.5; t < (across ? room.w : room.h) - 1.5; t += 1.5) {
          place(
            across
              ? { x: room.x + t, y: room.y + 1, w: 0.5, h: room.h - 2 }
              : { x: room.x + 1, y: room.y + t, w: room.w - 2, h: 0.5 },
          );
        }
      } else if (room.w >= 4 && room.h >= 4 && rng.chance(0.7)) {
        // A counter, bench or row of lockers along one wall.
        const along = room.w >= room.h;
        place(
          along
            ? { x: room.x + 1, y: rng.chance(0.5) ? room.y + 0.4 : room.y + room.h - 1.2, w: room.w - 2, h: 0.8 }
            : { x: rng.chance(0.5) ? room.x + 0.4 : room.x + room.w - 1.2, y: room.y + 1, w: 0.8, h: room.h - 2 },
        );
      }
    }
    levels.push({ rect, walls, rooms, pillars, fixtures, basement: level < ground });
  }
  return { map, base, core, lift, levels, rng: random(map.art.seed) };
}

// --- floor plan layers ------------------------------------------------------------------------

const px = (cells) => cells * CELL;
const X = (cells) => ORIGIN_X + cells * CELL;
const Y = (cells) => ORIGIN_Y + cells * CELL;

// The pieces of a wall left between its gaps, as lines in drawing pixels.
function wallPieces(wall) {
  const horizontal = wall.y1 === wall.y2;
  const length = horizontal ? wall.x2 - wall.x1 : wall.y2 - wall.y1;
  const gaps = [...wall.gaps].sort((a, b) => a[0] - b[0]);
  const pieces = [];
  let from = 0;
  for (const [a, b] of gaps) {
    if (a > from) pieces.push([from, a]);
    from = Math.max(from, b);
  }
  if (from < length) pieces.push([from, length]);
  const point = (t) => (horizontal ? [X(wall.x1 + t), Y(wall.y1)] : [X(wall.x1), Y(wall.y1 + t)]);
  return pieces.map(([a, b]) => [...point(a), ...point(b)]);
}

function stairs(core, lift) {
  const parts = [
    el("rect", {
      x: X(core.x),
      y: Y(core.y),
      width: px(core.w),
      height: px(core.h),
      fill: "none",
      stroke: INK,
      "stroke-width": 1.5,
    }),
  ];
  for (let t = 0.4; t < core.h; t += 0.4)
    parts.push(
      el("line", {
        x1: X(core.x),
        y1: Y(core.y + t),
        x2: X(core.x + core.w),
        y2: Y(core.y + t),
        stroke: INK,
        "stroke-width": 0.8,
        "stroke-opacity": 0.8,
      }),
    );
  parts.push(
    el("line", {
      x1: X(core.x + 1),
      y1: Y(core.y),
      x2: X(core.x + 1),
      y2: Y(core.y + core.h),
      stroke: INK,
      "stroke-width": 1.5,
    }),
  );
  parts.push(
    el("path", {
      d: `M${n(X(core.x + 0.5))} ${n(Y(core.y + 0.8))}V${n(Y(core.y + core.h - 0.6))}M${n(X(core.x + 0.3))} ${n(Y(core.y + 1.1))}L${n(X(core.x + 0.5))} ${n(Y(core.y + 0.8))}L${n(X(core.x + 0.7))} ${n(Y(core.y + 1.1))}`,
      fill: "none",
      stroke: INK,
      "stroke-width": 1,
    }),
  );
  if (lift) {
    parts.push(
      el("rect", {
        x: X(lift.x),
        y: Y(lift.y),
        width: px(lift.w),
        height: px(lift.h),
        fill: "none",
        stroke: INK,
        "stroke-width": 1.5,
      }),
    );
    parts.push(
      el("path", {
        d: `M${n(X(lift.x))} ${n(Y(lift.y))}L${n(X(lift.x + lift.w))} ${n(Y(lift.y + lift.h))}M${n(X(lift.x + lift.w))} ${n(Y(lift.y))}L${n(X(lift.x))} ${n(Y(lift.y + lift.h))}`,
        stroke: INK,
        "stroke-width": 0.8,
      }),
    );
  }
  return parts;
}

function doorSwing(wall, door) {
  const horizontal = wall.y1 === wall.y2;
  const width = door.width ?? 1;
  const hinge = horizontal ? [X(wall.x1 + door.t), Y(wall.y1)] : [X(wall.x1), Y(wall.y1 + door.t)];
  const r = px(width);
  const s = door.side;
  const open = horizontal ? [hinge[0], hinge[1] + s * r] : [hinge[0] + s * r, hinge[1]];
  const shut = horizontal ? [hinge[0] + r, hinge[1]] : [hinge[0], hinge[1] + r];
  return el("path", {
    d: `M${n(hinge[0])} ${n(hinge[1])}L${n(open[0])} ${n(open[1])}A${n(r)} ${n(r)} 0 0 ${horizontal ? (s > 0 ? 0 : 1) : s > 0 ? 1 : 0} ${n(shut[0])} ${n(shut[1])}`,
    fill: "none",
    stroke: INK,
    "stroke-width": 1,
    "stroke-opacity": 0.75,
  });
}

export function floorSvg(plan, index) {
  const level = plan.levels[index];
  const parts = [];
  for (const room of level.rooms) {
    parts.push(
      el("rect", {
        x: X(room.x),
        y: Y(room.y),
        width: px(room.w),
        height: px(room.h),
        fill: INK,
        "fill-opacity": room.corridor ? 0.2 : 0.1,
      }),
    );
  }
  if (level.basement) {
    // Below ground the outer wall is a retaining wall: hatch its inside face.
    const r = level.rect;
    const tick = (x1, y1, x2, y2) =>
      parts.push(el("line", { x1: X(x1), y1: Y(y1), x2: X(x2), y2: Y(y2), stroke: INK, "stroke-width": 1 }));
    for (let t = 0.5; t < r.w; t += 1) {
      tick(r.x + t, r.y, r.x + t + 0.35, r.y + 0.35);
      tick(r.x + t, r.y + r.h, r.x + t - 0.35, r.y + r.h - 0.35);
    }
    for (let t = 0.5; t < r.h; t += 1) {
      tick(r.x, r.y + t, r.x + 0.35, r.y + t - 0.35);
      tick(r.x + r.w, r.y + t, r.x + r.w - 0.35, r.y + t + 0.35);
    }
  }
  for (const f of level.fixtures)
    parts.push(
      el("rect", {
        x: X(f.x),
        y: Y(f.y),
        width: px(f.w),
        height: px(f.h),
        fill: "none",
        stroke: INK,
        "stroke-width": 1,
        "stroke-opacity": 0.7,
      }),
    );
  for (const p of level.pillars)
    parts.push(el("rect", { x: X(p.x) - 3, y: Y(p.y) - 3, width: 6, height: 6, fill: INK }));
  parts.push(...stairs(plan.core, plan.lift));
  for (const wall of level.walls) {
    for (const [x1, y1, x2, y2] of wallPieces(wall)) {
      parts.push(
        el("line", {
          x1,
          y1,
          x2,
          y2,
          stroke: INK,
          "stroke-width": wall.exterior ? 5 : 2.5,
          "stroke-linecap": "square",
        }),
      );
    }
    for (const [a, b] of wall.windows ?? []) {
      const horizontal = wall.y1 === wall.y2;
      for (const off of [-1.6, 1.6]) {
        parts.push(
          horizontal
            ? el("line", {
                x1: X(wall.x1 + a),
                y1: Y(wall.y1) + off,
                x2: X(wall.x1 + b),
                y2: Y(wall.y1) + off,
                stroke: INK,
                "stroke-width": 1,
              })
            : el("line", {
                x1: X(wall.x1) + off,
                y1: Y(wall.y1 + a),
                x2: X(wall.x1) + off,
                y2: Y(wall.y1 + b),
                stroke: INK,
                "stroke-width": 1,
              }),
        );
      }
    }
    for (const door of wall.doors ?? []) parts.push(doorSwing(wall, door));
  }
  return svg(FLOOR_WIDTH, FLOOR_HEIGHT, parts);
}

export function gridSvg(plan) {
  const parts = [];
  for (let i = 0; i <= GRID_W; i++) {
    parts.push(
      el("line", {
        x1: X(i),
        y1: Y(0),
        x2: X(i),
        y2: Y(GRID_H),
        stroke: INK,
        "stroke-width": i % 4 === 0 ? 1 : 0.6,
        "stroke-opacity": i % 4 === 0 ? 0.55 : 0.28,
      }),
    );
  }
  for (let j = 0; j <= GRID_H; j++) {
    parts.push(
      el("line", {
        x1: X(0),
        y1: Y(j),
        x2: X(GRID_W),
        y2: Y(j),
        stroke: INK,
        "stroke-width": j % 4 === 0 ? 1 : 0.6,
        "stroke-opacity": j % 4 === 0 ? 0.55 : 0.28,
      }),
    );
  }
  // Outline of the site boundary, corner ticks and a north mark.
  const b = plan.base;
  parts.push(
    el("rect", {
      x: X(b.x - 1),
      y: Y(b.y - 1),
      width: px(b.w + 2),
      height: px(b.h + 2),
      fill: "none",
      stroke: INK,
      "stroke-width": 1,
      "stroke-dasharray": "6 4",
    }),
  );
  for (const [x, y, dx, dy] of [
    [0, 0, 1, 1],
    [GRID_W, 0, -1, 1],
    [0, GRID_H, 1, -1],
    [GRID_W, GRID_H, -1, -1],
  ]) {
    parts.push(
      el("path", {
        d: `M${n(X(x))} ${n(Y(y) + dy * 14)}V${n(Y(y))}H${n(X(x) + dx * 14)}`,
        fill: "none",
        stroke: INK,
        "stroke-width": 2,
      }),
    );
  }
  const nx = X(GRID_W) - 18;
  const ny = Y(0) + 18;
  parts.push(
    el("path", { d: `M${nx} ${ny - 10}L${nx + 6} ${ny + 8}L${nx} ${ny + 4}L${nx - 6} ${ny + 8}Z`, fill: INK }),
  );
  return svg(FLOOR_WIDTH, FLOOR_HEIGHT, parts);
}

// --- previews ---------------------------------------------------------------------------------

const GROUND = "#060809";
const SLATE = ["#161c1e", "#232b2e", "#2f393d", "#3d484d", "#56636a"];
const AMBER = ["#b77f45", "#f6aa62"];

// The surroundings of a building, by setting, drawn under it.
function surroundings(setting, rng, W, H, site) {
  const p = [el("rect", { width: W, height: H, fill: GROUND })];
  const stripe = (y, h, fill, extra = {}) => p.push(el("rect", { x: 0, y, width: W, height: h, fill, ...extra }));
  const band = (x, w, fill) => p.push(el("rect", { x, y: 0, width: w, height: H, fill }));
  const dashes = (x1, y1, x2, y2, colour = SLATE[3]) =>
    p.push(el("line", { x1, y1, x2, y2, stroke: colour, "stroke-width": 1, "stroke-dasharray": "6 6" }));
  const water = "#0b1a20";
  switch (setting) {
    case "marsh":
    case "canal":
      stripe(H - 34, 34, water);
      if (setting === "canal") {
        band(20, 26, water);
        stripe(H - 34, 2, SLATE[2]);
      }
      for (let i = 0; i < 60; i++)
        p.push(el("circle", { cx: rng.int(0, W), cy: rng.int(H - 40, H), r: 0.8, fill: "#2c4a43" }));
      break;
    case "port":
      stripe(0, 26, water);
      stripe(26, 3, SLATE[3]);
      for (let row = 0; row < 3; row++) {
        for (let x = 8 + row * 6; x < W - 20; x += 22) {
          if (x + 18 > site.x - 6 && x < site.x + site.w + 6 && 110 + row * 11 > site.y - 6) continue;
          p.push(
            el("rect", {
              x,
              y: 112 + row * 11,
              width: 18,
              height: 8,
              fill: rng.pick(["#3a3026", "#2b3a40", "#40362a", "#26302e"]),
            }),
          );
        }
      }
      break;
    case "road":
      stripe(H / 2 - 24, 48, "#101517");
      for (let k = -1; k <= 1; k++) dashes(0, H / 2 + k * 12, W, H / 2 + k * 12);
      break;
    case "rail":
      for (let y = 16; y < H; y += 24) {
        p.push(
          el("line", { x1: 0, y1: y, x2: W, y2: y, stroke: SLATE[2], "stroke-width": 1 }),
          el("line", { x1: 0, y1: y + 5, x2: W, y2: y + 5, stroke: SLATE[2], "stroke-width": 1 }),
        );
        for (let x = rng.int(0, 20); x < W; x += rng.int(40, 80))
          p.push(el("rect", { x, y: y - 2, width: rng.int(24, 36), height: 9, fill: SLATE[1] }));
      }
      break;
    case "airfield":
      stripe(H - 40, 40, "#0e1315");
      dashes(0, H - 20, W, H - 20, AMBER[0]);
      for (let x = 30; x < W; x += 60) p.push(el("circle", { cx: x, cy: H - 20, r: 1.5, fill: AMBER[1] }));
      break;
    case "snow":
      p.push(el("rect", { width: W, height: H, fill: "#1b2224" }));
      for (let i = 0; i < 90; i++)
        p.push(el("circle", { cx: rng.int(0, W), cy: rng.int(0, H), r: 0.7, fill: "#4f5b5f" }));
      break;
    case "hill":
      for (let r = 30; r < 260; r += 18)
        p.push(
          el("ellipse", {
            cx: W / 2,
            cy: H / 2,
            rx: r * 1.6,
            ry: r,
            fill: "none",
            stroke: SLATE[1],
            "stroke-width": 1,
          }),
        );
      break;
    default:
      for (let x = 0; x < W; x += 48) band(x, 2, "#0d1214");
      for (let y = 0; y < H; y += 38) stripe(y, 2, "#0d1214");
  }
  // Trees on the open ground around civic buildings and on hills.
  if (["civic", "hill", "marsh"].includes(setting)) {
    for (let i = 0; i < 26; i++) {
      const x = rng.int(4, W - 4);
      const y = rng.int(4, H - 4);
      if (x > site.x - 8 && x < site.x + site.w + 8 && y > site.y - 8 && y < site.y + site.h + 8) continue;
      p.push(el("circle", { cx: x, cy: y, r: rng.int(3, 5), fill: "#17231f", stroke: "#24332d", "stroke-width": 0.8 }));
    }
  }
  return p;
}

// Landmarks of a map, named by its `art.features`: ground features lie beside the building,
// roof features on its top floor, overhead ones over everything.
const FEATURES = {
  pipes: {
    at: "ground",
    draw: (p, f) => {
      for (const y of [f.site.y + 14, f.site.y + 26, f.site.y + f.site.h - 30]) {
        p.push(el("line", { x1: 0, y1: y, x2: f.site.x - 8, y2: y, stroke: SLATE[3], "stroke-width": 4 }));
        for (let x = 12; x < f.site.x - 10; x += 18)
          p.push(el("rect", { x, y: y - 3.5, width: 2, height: 7, fill: SLATE[4] }));
      }
    },
  },
  tanks: {
    at: "ground",
    draw: (p, f) => {
      for (const [dx, dy] of [
        [22, 30],
        [50, 56],
        [24, 86],
      ]) {
        const cx = (f.site.x + f.site.w + f.W) / 2 + dx - 34;
        p.push(
          el("circle", { cx: cx + 2, cy: f.site.y + dy + 2, r: 11, fill: "#000", "fill-opacity": 0.5 }),
          el("circle", { cx, cy: f.site.y + dy, r: 11, fill: SLATE[2], stroke: SLATE[4], "stroke-width": 1 }),
          el("circle", { cx, cy: f.site.y + dy, r: 4, fill: "none", stroke: AMBER[0], "stroke-width": 0.8 }),
        );
      }
    },
  },
  apron: {
    at: "ground",
    draw: (p, f) => {
      p.push(el("rect", { x: f.site.x + f.site.w + 8, y: 8, width: f.W, height: f.H - 52, fill: "#12181a" }));
      p.push(
        el("path", {
          d: `M${n(f.site.x + f.site.w + 8)} 40H${n(f.W - 30)}Q${n(f.W - 16)} 40 ${n(f.W - 16)} 60V${n(f.H)}`,
          fill: "none",
          stroke: AMBER[0],
          "stroke-width": 1,
          "stroke-dasharray": "4 3",
        }),
      );
    },
  },
  plane: {
    at: "ground",
    draw: (p, f) => {
      const x = (f.site.x + f.site.w + f.W) / 2 - 4;
      const y = 70;
      const body = `M${x} ${y - 40}Q${x + 4} ${y - 44} ${x + 8} ${y - 40}V${y + 30}L${x + 20} ${y + 38}H${x - 12}L${x} ${y + 30}Z`;
      p.push(
        el("path", {
          d: `M${x - 22} ${y - 2}L${x + 4} ${y - 14}L${x + 30} ${y - 2}V${y + 4}L${x + 4} ${y}L${x - 22} ${y + 4}Z`,
          fill: SLATE[3],
          stroke: SLATE[4],
          "stroke-width": 0.8,
        }),
      );
      p.push(el("path", { d: body, fill: SLATE[4], stroke: "#7b8a90", "stroke-width": 0.8 }));
    },
  },
  chimneys: {
    at: "roof",
    draw: (p, f) => {
      for (const [u, v] of [
        [0.25, 0.2],
        [0.7, 0.32],
      ]) {
        const cx = f.top.x + f.top.w * u;
        const cy = f.top.y + f.top.h * v;
        p.push(
          el("circle", { cx: cx + 3, cy: cy + 3, r: 6, fill: "#000", "fill-opacity": 0.6 }),
          el("circle", { cx, cy, r: 6, fill: SLATE[3], stroke: AMBER[0], "stroke-width": 1 }),
          el("circle", { cx, cy, r: 3, fill: "#050505" }),
        );
      }
    },
  },
  slag: {
    at: "ground",
    draw: (p, f) => {
      for (const [dx, dy, r] of [
        [6, 30, 16],
        [-10, 70, 12],
        [12, 104, 14],
      ])
        p.push(
          el("ellipse", {
            cx: f.site.x / 2 + dx,
            cy: f.site.y + dy,
            rx: r,
            ry: r * 0.7,
            fill: "#2a2119",
            stroke: "#4a3824",
            "stroke-width": 1,
          }),
        );
    },
  },
  courtyard: {
    at: "roof",
    draw: (p, f) => {
      const w = f.top.w * 0.34;
      const h = f.top.h * 0.22;
      const x = f.top.x + (f.top.w - w) / 2;
      const y = f.top.y + f.top.h * 0.12;
      p.push(
        el("rect", { x, y, width: w, height: h, fill: "#0f1714", stroke: SLATE[4], "stroke-width": 1 }),
        el("circle", { cx: x + w / 2, cy: y + h / 2, r: Math.min(w, h) / 4, fill: "#1d2d27" }),
      );
    },
  },
  booths: {
    at: "ground",
    draw: (p, f) => {
      for (let y = f.H / 2 - 22; y < f.H / 2 + 22; y += 12)
        for (const x of [f.site.x - 30, f.site.x + f.site.w + 24])
          p.push(el("rect", { x, y, width: 6, height: 6, fill: SLATE[3], stroke: AMBER[1], "stroke-width": 0.6 }));
    },
  },
  lorries: {
    at: "ground",
    draw: (p, f) => {
      for (const [x, y] of [
        [8, f.H / 2 - 20],
        [36, f.H / 2 + 4],
        [f.W - 50, f.H / 2 - 8],
      ])
        p.push(
          el("rect", { x, y, width: 30, height: 8, fill: SLATE[2], stroke: SLATE[4], "stroke-width": 0.6 }),
          el("rect", { x: x + 31, y: y + 1, width: 6, height: 6, fill: SLATE[3] }),
        );
    },
  },
  gates: {
    at: "ground",
    draw: (p) => {
      p.push(el("rect", { x: 20, y: 30, width: 26, height: 70, fill: "#0e2128", stroke: SLATE[4], "stroke-width": 1 }));
      for (const y of [30, 100])
        p.push(
          el("path", {
            d: `M20 ${y}L33 ${y + (y === 30 ? 6 : -6)}L46 ${y}`,
            fill: "none",
            stroke: AMBER[1],
            "stroke-width": 2,
          }),
        );
    },
  },
  buses: {
    at: "ground",
    draw: (p, f) => {
      for (const x0 of [8, f.site.x + f.site.w + 12])
        for (let k = 0; k < 5; k++)
          p.push(
            el("rect", {
              x: x0 + k * 12,
              y: 22 + (k % 2) * 4,
              width: 8,
              height: 40,
              rx: 2,
              fill: SLATE[3],
              stroke: "#7b8a90",
              "stroke-width": 0.6,
            }),
            el("rect", {
              x: x0 + k * 12,
              y: 86,
              width: 8,
              height: 40,
              rx: 2,
              fill: SLATE[2],
              stroke: SLATE[4],
              "stroke-width": 0.6,
            }),
          );
    },
  },
  cranes: {
    at: "over",
    draw: (p, f) => {
      for (const x of [f.site.x - 36, f.site.x + f.site.w + 26]) {
        p.push(el("rect", { x, y: 2, width: 12, height: 110, fill: "none", stroke: AMBER[0], "stroke-width": 1.2 }));
        for (let y = 8; y < 110; y += 10)
          p.push(el("line", { x1: x, y1: y, x2: x + 12, y2: y + 10, stroke: AMBER[0], "stroke-width": 0.6 }));
        p.push(
          el("rect", { x: x - 3, y: 74, width: 18, height: 9, fill: SLATE[3], stroke: AMBER[1], "stroke-width": 0.8 }),
        );
      }
    },
  },
  helipad: {
    at: "roof",
    draw: (p, f) => {
      const cx = f.top.x + f.top.w * 0.5;
      const cy = f.top.y + f.top.h * 0.28;
      const r = Math.min(f.top.w, f.top.h) * 0.16;
      p.push(el("circle", { cx, cy, r, fill: SLATE[1], stroke: AMBER[1], "stroke-width": 1.2 }));
      p.push(
        el("path", {
          d: `M${n(cx - r * 0.4)} ${n(cy - r * 0.5)}V${n(cy + r * 0.5)}M${n(cx + r * 0.4)} ${n(cy - r * 0.5)}V${n(cy + r * 0.5)}M${n(cx - r * 0.4)} ${n(cy)}H${n(cx + r * 0.4)}`,
          stroke: AMBER[1],
          "stroke-width": 1.5,
        }),
      );
    },
  },
  plaza: {
    at: "ground",
    draw: (p, f) => {
      const cx = f.site.x / 2;
      p.push(
        el("circle", { cx, cy: f.H / 2, r: 26, fill: "#11171a", stroke: SLATE[3], "stroke-width": 1 }),
        el("circle", { cx, cy: f.H / 2, r: 6, fill: "#0b1a20", stroke: SLATE[4], "stroke-width": 1 }),
      );
      for (let a = 0; a < 8; a++)
        p.push(
          el("line", {
            x1: cx + Math.cos((a * Math.PI) / 4) * 8,
            y1: f.H / 2 + Math.sin((a * Math.PI) / 4) * 8,
            x2: cx + Math.cos((a * Math.PI) / 4) * 26,
            y2: f.H / 2 + Math.sin((a * Math.PI) / 4) * 26,
            stroke: SLATE[2],
            "stroke-width": 1,
          }),
        );
    },
  },
  dome: {
    at: "roof",
    draw: (p, f) => {
      const cx = f.top.x + f.top.w * 0.5;
      const cy = f.top.y + f.top.h * 0.4;
      const r = Math.min(f.top.w, f.top.h) * 0.3;
      p.push(
        el("circle", { cx: cx + 3, cy: cy + 3, r, fill: "#000", "fill-opacity": 0.6 }),
        el("circle", { cx, cy, r, fill: SLATE[3], stroke: "#8a989e", "stroke-width": 1 }),
        el("circle", { cx, cy, r: r * 0.7, fill: "none", stroke: SLATE[2], "stroke-width": 1 }),
      );
      p.push(
        el("rect", {
          x: cx - 2,
          y: cy - r,
          width: 4,
          height: r,
          fill: "#050708",
          stroke: AMBER[1],
          "stroke-width": 0.6,
        }),
      );
    },
  },
  parking: {
    at: "ground",
    draw: (p, f) => {
      for (const x0 of [6, f.site.x + f.site.w + 14])
        for (let y = 14; y < f.H - 14; y += 9)
          p.push(
            el("line", { x1: x0, y1: y, x2: x0 + 22, y2: y, stroke: SLATE[3], "stroke-width": 0.8 }),
            el("line", { x1: x0 + 34, y1: y, x2: x0 + 56, y2: y, stroke: SLATE[3], "stroke-width": 0.8 }),
          );
    },
  },
  atrium: {
    at: "roof",
    draw: (p, f) => {
      const x = f.top.x + f.top.w * 0.3;
      const y = f.top.y + f.top.h * 0.3;
      const w = f.top.w * 0.4;
      const h = f.top.h * 0.4;
      p.push(el("rect", { x, y, width: w, height: h, fill: "#17323b", stroke: "#6fa0ae", "stroke-width": 1 }));
      for (let k = 1; k < 4; k++)
        p.push(
          el("line", {
            x1: x + (w * k) / 4,
            y1: y,
            x2: x + (w * k) / 4,
            y2: y + h,
            stroke: "#3f6c78",
            "stroke-width": 0.6,
          }),
        );
    },
  },
  mast: {
    at: "over",
    draw: (p, f) => {
      const cx = (f.site.x + f.site.w + f.W) / 2;
      const cy = f.H / 2;
      for (let a = 0; a < 3; a++)
        p.push(
          el("line", {
            x1: cx,
            y1: cy,
            x2: cx + Math.cos(a * 2.094 + 0.4) * 34,
            y2: cy + Math.sin(a * 2.094 + 0.4) * 34,
            stroke: SLATE[4],
            "stroke-width": 0.7,
          }),
        );
      p.push(
        el("rect", { x: cx - 4, y: cy - 4, width: 8, height: 8, fill: SLATE[3], stroke: AMBER[1], "stroke-width": 1 }),
        el("circle", { cx, cy, r: 1.5, fill: AMBER[1] }),
      );
    },
  },
  wagons: {
    at: "ground",
    draw: (p, f, rng) => {
      for (let y = 16; y < f.H; y += 24)
        for (let x = rng.int(0, 30); x < f.W; x += rng.int(44, 70))
          p.push(
            el("rect", {
              x,
              y: y - 2,
              width: 30,
              height: 9,
              fill: rng.pick(["#3a3026", "#2b3a40", "#26302e"]),
              stroke: SLATE[3],
              "stroke-width": 0.5,
            }),
          );
    },
  },
  turntable: {
    at: "ground",
    draw: (p, f) => {
      const cx = f.site.x / 2;
      p.push(
        el("circle", { cx, cy: f.H / 2, r: 22, fill: "#0d1214", stroke: SLATE[4], "stroke-width": 1.2 }),
        el("rect", {
          x: cx - 22,
          y: f.H / 2 - 3,
          width: 44,
          height: 6,
          fill: SLATE[2],
          stroke: AMBER[0],
          "stroke-width": 0.8,
        }),
      );
    },
  },
  garden: {
    at: "ground",
    draw: (p, f) => {
      for (const x of [6, f.site.x + f.site.w + 12])
        p.push(
          el("rect", { x, y: 12, width: 62, height: f.H - 24, fill: "#101a16", stroke: "#22312b", "stroke-width": 1 }),
          el("path", {
            d: `M${x + 31} 12V${f.H - 12}M${x} ${f.H / 2}H${x + 62}`,
            stroke: "#2a3833",
            "stroke-width": 2,
          }),
        );
    },
  },
};

function drawFeatures(parts, plan, at, frame, rng) {
  for (const name of plan.map.art.features ?? []) {
    const feature = FEATURES[name];
    if (!feature) throw new Error(`map ${plan.map.id}: no drawing for feature "${name}"`);
    if (feature.at === at) feature.draw(parts, frame, rng);
  }
}

function previewSvgParts(plan, W, H) {
  const rng = random(plan.map.art.seed * 31);
  const b = plan.base;
  // Room on both sides for the landmarks beside the building.
  const scale = Math.min((W - 112) / b.w, (H - 28) / b.h);
  const ox = (W - b.w * scale) / 2 - b.x * scale;
  const oy = (H - b.h * scale) / 2 - b.y * scale;
  const site = { x: ox + b.x * scale, y: oy + b.y * scale, w: b.w * scale, h: b.h * scale };
  const parts = surroundings(plan.map.art.setting, rng, W, H, site);
  const above = plan.levels.filter((level) => !level.basement);
  const topRect = above[above.length - 1].rect;
  const frame = {
    W,
    H,
    site,
    top: { x: ox + topRect.x * scale, y: oy + topRect.y * scale, w: topRect.w * scale, h: topRect.h * scale },
  };
  drawFeatures(parts, plan, "ground", frame, rng);
  // A paved apron round the building.
  parts.push(
    el("rect", {
      x: site.x - 8,
      y: site.y - 8,
      width: site.w + 16,
      height: site.h + 16,
      fill: "#0f1416",
      stroke: SLATE[1],
      "stroke-width": 1,
    }),
  );
  above.forEach((level, k) => {
    const r = level.rect;
    const x = ox + r.x * scale;
    const y = oy + r.y * scale;
    const w = r.w * scale;
    const h = r.h * scale;
    const lift = 2 + k * 2;
    parts.push(el("rect", { x: x + lift, y: y + lift + 1, width: w, height: h, fill: "#000", "fill-opacity": 0.55 }));
    parts.push(
      el("rect", {
        x,
        y,
        width: w,
        height: h,
        fill: SLATE[1 + Math.min(k, 2)],
        stroke: SLATE[3 + Math.min(k, 1)],
        "stroke-width": 1,
      }),
    );
    if (k === above.length - 1) {
      // Roof seams follow the rooms of the top floor; big rooms get skylights, small ones plant.
      for (const room of level.rooms) {
        const rx = ox + room.x * scale;
        const ry = oy + room.y * scale;
        parts.push(
          el("rect", {
            x: rx + 0.5,
            y: ry + 0.5,
            width: room.w * scale - 1,
            height: room.h * scale - 1,
            fill: "none",
            stroke: SLATE[0],
            "stroke-width": 0.8,
          }),
        );
        if (room.w * room.h >= 40) {
          for (let sx = rx + 4; sx < rx + room.w * scale - 8; sx += 9) {
            parts.push(
              el("rect", {
                x: sx,
                y: ry + 4,
                width: 5,
                height: room.h * scale - 8,
                fill: "#1c2a31",
                stroke: "#40525a",
                "stroke-width": 0.6,
              }),
            );
          }
        } else if (room.w * room.h >= 12 && rng.chance(0.6)) {
          const vx = rx + rng.int(2, Math.max(2, Math.floor(room.w * scale) - 10));
          const vy = ry + rng.int(2, Math.max(2, Math.floor(room.h * scale) - 8));
          parts.push(
            el("rect", { x: vx, y: vy, width: 7, height: 5, fill: SLATE[3] }),
            el("circle", { cx: vx + 3.5, cy: vy + 2.5, r: 1.6, fill: SLATE[1] }),
          );
        }
      }
      // The stair core's roof hatch and warning lights at the corners.
      parts.push(
        el("rect", {
          x: ox + plan.core.x * scale,
          y: oy + plan.core.y * scale,
          width: plan.core.w * scale,
          height: plan.core.h * scale,
          fill: SLATE[0],
          stroke: AMBER[0],
          "stroke-width": 0.8,
        }),
      );
      for (const [cx, cy] of [
        [x + 2, y + 2],
        [x + w - 2, y + 2],
        [x + 2, y + h - 2],
        [x + w - 2, y + h - 2],
      ])
        parts.push(el("circle", { cx, cy, r: 1.2, fill: AMBER[1] }));
      drawFeatures(parts, plan, "roof", frame, rng);
    }
  });
  // Entrances on the ground floor show as amber marks on the outline.
  const ground = above[0];
  for (const wall of ground.walls) {
    for (const door of wall.doors ?? []) {
      const horizontal = wall.y1 === wall.y2;
      const x = ox + (horizontal ? wall.x1 + door.t : wall.x1) * scale;
      const y = oy + (horizontal ? wall.y1 : wall.y1 + door.t) * scale;
      parts.push(
        el("rect", {
          x: x - 1,
          y: y - 1,
          width: horizontal ? door.width * scale + 2 : 3,
          height: horizontal ? 3 : door.width * scale + 2,
          fill: AMBER[1],
        }),
      );
    }
  }
  drawFeatures(parts, plan, "over", frame, rng);
  // A faint survey grid and a frame over everything.
  for (let gx = 0; gx <= W; gx += 24)
    parts.push(
      el("line", { x1: gx, y1: 0, x2: gx, y2: H, stroke: "#a6afb0", "stroke-opacity": 0.05, "stroke-width": 1 }),
    );
  for (let gy = 0; gy <= H; gy += 24)
    parts.push(
      el("line", { x1: 0, y1: gy, x2: W, y2: gy, stroke: "#a6afb0", "stroke-opacity": 0.05, "stroke-width": 1 }),
    );
  parts.push(
    el("rect", {
      x: 0.5,
      y: 0.5,
      width: W - 1,
      height: H - 1,
      fill: "none",
      stroke: AMBER[0],
      "stroke-opacity": 0.6,
      "stroke-width": 1,
    }),
  );
  return parts;
}

export function previewSheetSvg(sheet, plans) {
  const groups = sheet.maps.map(({ map, x, y }) =>
    el("g", { transform: `translate(${x} ${y})` }, [
      el("clipPath", { id: `clip-${map.id}` }, el("rect", { width: PREVIEW_WIDTH, height: PREVIEW_HEIGHT })),
      el(
        "g",
        { "clip-path": `url(#clip-${map.id})` },
        previewSvgParts(plans.get(map.id), PREVIEW_WIDTH, PREVIEW_HEIGHT),
      ),
    ]),
  );
  return svg(sheet.width, sheet.height, groups);
}
