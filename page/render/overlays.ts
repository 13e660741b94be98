// The two dialogs laid over the list they were opened from: a weapon's info pages over the
// weapon grid, and a map's floor plan over the map list. Each rebuilds the list underneath as an
// inert copy, so it stays visible with its selection behind the dialog.
import type { FloorPlan, ScreenRecord } from "../data/content";
import type { ActionCallback, Catalog, CatalogContent, Underlay } from "./builders";
import { setMaskImage } from "./mask-image";
import type { MenuRowFactory } from "./menu-row";
import { element } from "./element";
import { setKeyHint } from "./key-hints";

export const GRADE_CAPTIONS = ["DMG", "DST", "PNT", "STB", "RLD", "LKD"] as const;
const SHOWN_LEVEL_OPACITY = 127 / 128;
const OTHER_LEVEL_OPACITY = 32 / 128;

export interface FloorLayer {
  file: string;
  opacity: number;
}

// The layers drawn for a level: every level up to the shown one, and above a basement also the
// ground level, so that it shows through.
export function floorLayers(plan: FloorPlan, level: number): FloorLayer[] {
  const layers: FloorLayer[] = [];
  plan.layers.forEach((file, m) => {
    const groundOverBasement = m === 1 && level === 0 && plan.basement;
    if (m > level && !groundOverBasement) return;
    layers.push({ file, opacity: m === level ? SHOWN_LEVEL_OPACITY : OTHER_LEVEL_OPACITY });
  });
  return layers;
}

// "LEVEL-1" for a basement; otherwise "LEVEL", two spaces and the level counted from the ground.
export function levelName(plan: Pick<FloorPlan, "basement">, level: number): string {
  if (plan.basement && level === 0) return "LEVEL-1";
  return `LEVEL  ${plan.basement ? level : level + 1}`;
}

function button(doc: Document, className: string, text: string, send: () => void): HTMLButtonElement {
  const made = element(doc, "button", className, text);
  made.type = "button";
  made.addEventListener("click", send);
  return made;
}

// What an overlay needs besides its screen: the catalog that builds the list underneath it.
export interface OverlayContext {
  rowFactory: MenuRowFactory;
  action: ActionCallback;
  underlay: Underlay | null;
  catalog: Catalog;
  content: CatalogContent;
}

// The underlying list, built and placed into an inert background of the given class.
function underlayBackground(container: HTMLElement, className: string, context: OverlayContext): void {
  const { underlay, catalog } = context;
  const background = element(container.ownerDocument, "div", className);
  background.inert = true;
  container.append(background);
  const screen = underlay ? context.content.screenForPage(underlay.page) : null;
  if (screen === null || underlay === null) return;
  catalog.buildCatalogPage(screen, background, context.rowFactory, context.action, null);
  catalog.placeCatalogRows(screen, background, underlay.scroll, underlay.selected);
}

export function buildWeaponInfo(screen: ScreenRecord, container: HTMLElement, context: OverlayContext): void {
  const { action } = context;
  const doc = container.ownerDocument;
  underlayBackground(container, "weapon-info-background", context);

  const dialog = element(doc, "section", "weapon-info");
  dialog.setAttribute("role", "dialog");
  dialog.setAttribute("aria-label", screen.heading);
  const page = screen.page ?? 0;
  const pages = Math.max(1, screen.tabs?.length ?? 1);
  const previous = button(doc, "previous-tab", "◀ L1", () => action("previous-tab"));
  const next = button(doc, "next-tab", "R1 ▶", () => action("next-tab"));
  setKeyHint(previous, "previous-tab");
  setKeyHint(next, "next-tab");
  previous.disabled = previous.hidden = page <= 0;
  next.disabled = next.hidden = page >= pages - 1;
  dialog.append(
    element(doc, "h2", "", screen.heading),
    element(doc, "div", "weapon-info-body", screen.body ?? ""),
    element(doc, "span", "weapon-info-page", `${page + 1}/${pages}`),
    previous,
    next,
  );
  if (screen.grades) {
    const grades = element(doc, "aside", "weapon-grades");
    GRADE_CAPTIONS.forEach((caption, i) =>
      grades.append(element(doc, "div", "", `${caption}  ${screen.grades![i] ?? ""}`)),
    );
    dialog.append(grades);
  }
  container.append(dialog);
}

export function buildMapLayout(screen: ScreenRecord, container: HTMLElement, context: OverlayContext): void {
  const { action, content } = context;
  const doc = container.ownerDocument;
  underlayBackground(container, "map-layout-background", context);

  const map = screen.mapId === undefined ? null : content.mapById(screen.mapId);
  const plan = map?.floorplan;
  const level = screen.floor ?? 0;
  const dialog = element(doc, "section", "map-layout-overlay");
  dialog.setAttribute("role", "dialog");
  dialog.setAttribute("aria-label", "Map layout");

  const drawing = element(doc, "div", "map-floor-drawing");
  if (plan) {
    for (const layer of floorLayers(plan, level)) {
      const shown = element(doc, "div", "map-floor-layer");
      setMaskImage(shown, layer.file);
      shown.style.opacity = String(layer.opacity);
      drawing.append(shown);
    }
    const grid = element(doc, "div", "map-floor-layer grid");
    setMaskImage(grid, plan.grid);
    drawing.append(grid);
  }
  dialog.append(drawing, element(doc, "div", "map-floor-caption", `MAP\n${map?.name ?? ""}`));

  if (plan && plan.layers.length > 1) {
    const controls = element(doc, "div", "map-floor-controls");
    const previous = button(doc, "", "◀", () => action("previous-tab"));
    previous.setAttribute("aria-label", "Previous floor");
    previous.disabled = level <= 0;
    const next = button(doc, "", "▶", () => action("next-tab"));
    next.setAttribute("aria-label", "Next floor");
    next.disabled = level >= plan.layers.length - 1;
    controls.append(previous, element(doc, "span", "", levelName(plan, level)), next);
    dialog.append(controls);
  }
  const close = button(doc, "map-floor-close", "", () => action("back"));
  close.setAttribute("aria-label", "Close map layout");
  close.title = "Close map layout";
  dialog.append(close);
  container.append(dialog);
}
