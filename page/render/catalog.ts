// Catalog pages: the content screens shown in the menu area (rule and map lists, map options,
// the rotation preview, rule settings, common settings, the weapon grid). A page is built once
// per page change and its rows are placed on every state application; while a rule or map list
// acts as a picker over the rotation table, a frame loop slides its rows.
import { isPicker } from "../client/picker";
import type { PickerMotion } from "../client/types";
import type { ImageRef, RowRecord, ScreenRecord } from "../data/content";
import type { Catalog, CatalogContent } from "./builders";
import { pageTexts } from "../data/builtin-content";
import { textSettings } from "../data/page-texts";
import { drawBitmapText } from "./bitmap-text";
import { setKeyHint } from "./key-hints";
import {
  dimensionLabels,
  listRowTop,
  OVERLAY_LAYOUTS,
  previewTop,
  rowShown,
  weaponCell,
  type RotationFrame,
} from "./catalog-place";
import { LIST_TOP_PX } from "./geometry";
import { listMotion, MOTION_SETTLE_MS, motionSettled } from "./list-motion";
import { setMaskImage } from "./mask-image";
import type { MenuRowFactory } from "./menu-row";
import { buildMapLayout, buildWeaponInfo } from "./overlays";

// The preview's column headings, each placed over its column (catalog.css): spaces between the
// words, as the game spaced them, left them standing over other columns in a proportional font.
export const PREVIEW_HEAD = ["RULE", "MAP", "OPTIONS"] as const;
const DIMENSION_TOPS_PX = [95, 108, 121, 138];
const LABEL_FONT = "000036";
const LABEL_SPACING = -2;
// The weapon art fits a 172 × 48 box.
const ART_BOX_WIDTH_PX = 172;
const ART_BOX_HEIGHT_PX = 48;
const OPTION_ICON_ROWS = [1, 2];
const SELECTED_TEXT_PX = textSettings.base * textSettings.selectedScale;

const px = (value: number): string => `${value}px`;

function div(doc: Document, className: string, text?: string): HTMLDivElement {
  const element = doc.createElement("div");
  element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

function weaponArt(doc: Document, icon: ImageRef): HTMLSpanElement {
  const art = doc.createElement("span");
  art.className = "weapon-art";
  setMaskImage(art, icon.file, `${-icon.x}px ${-icon.y}px`);
  art.style.width = px(icon.width);
  art.style.height = px(icon.height);
  art.style.setProperty(
    "--icon-scale",
    String(Math.min(ART_BOX_WIDTH_PX / icon.width, ART_BOX_HEIGHT_PX / icon.height)),
  );
  return art;
}

function catalogRowsOf(container: HTMLElement): HTMLButtonElement[] {
  return [...container.querySelectorAll<HTMLButtonElement>(".catalog-rows > .catalog-row")];
}

const EMPTY_VALUE = "—";
const EMPTY_ROW: RowRecord = { label: "", description: "", kind: "field" };

export function createCatalog(content: CatalogContent): Catalog {
  // The option the previewed game was chosen with, under OPTIONS: the row of the map's options
  // screen that leads to this preview, or the empty value for a map without options.
  function previewOption(screen: ScreenRecord): string {
    const rule = content.screenForPage("catalog/rules")?.rows.find((row) => row?.label === screen.rule)?.link;
    const ruleId = rule?.startsWith("maps-") ? rule.slice("maps-".length) : null;
    if (ruleId === null || screen.mapId === undefined) return EMPTY_VALUE;
    const pair = `${ruleId}-${screen.mapId}`;
    const options = content.screenForPage(`catalog/options-${pair}`);
    return options?.rows.find((row) => row?.link === `preview-${pair}`)?.label ?? EMPTY_VALUE;
  }

  function addPreviewOptions(screen: ScreenRecord, rows: HTMLElement): void {
    const option = previewOption(screen);
    for (const row of rows.querySelectorAll<HTMLElement>(".catalog-row:not(.next-row)")) {
      row.append(div(row.ownerDocument, "preview-option", option));
    }
  }

  function buildRows(screen: ScreenRecord, container: HTMLElement, rowFactory: MenuRowFactory): HTMLDivElement {
    const doc = container.ownerDocument;
    const box = div(doc, "catalog-rows");
    screen.rows.forEach((found, index) => {
      // A row the content left empty keeps its place, hidden, so the rows after it keep their
      // indices.
      const record = found ?? EMPTY_ROW;
      const link = record.kind === "link";
      const row = rowFactory(record.label, record.value ?? "", index, 0, record.description, undefined, !link);
      row.classList.add("catalog-row");
      row.setAttribute("aria-label", link ? `Inspect ${record.label}` : record.label);
      if (record.label === "Next" || record.applies === true) row.classList.add("next-row");
      if (record.icon) row.append(weaponArt(doc, record.icon));
      if (screen.layout === "weapons" && record.details) {
        const lock = doc.createElement("span");
        lock.className = "restriction-state";
        lock.textContent = "LOCK";
        lock.hidden = true;
        row.append(lock);
      }
      if (screen.layout === "map-options" && OPTION_ICON_ROWS.includes(index)) {
        const icon = doc.createElement("span");
        icon.className = "option-icon";
        row.append(icon);
        content.setIconSprite(icon, "option", OPTION_ICON_ROWS.indexOf(index));
      }
      if (found === null) row.hidden = true;
      box.append(row);
    });
    return box;
  }

  const catalog: Catalog = {
    buildCatalogPage(screen, container, rowFactory, action, underlay) {
      const doc = container.ownerDocument;
      const overlay =
        screen.layout === "weapon-info" ? buildWeaponInfo : screen.layout === "map-layout" ? buildMapLayout : null;
      if (overlay !== null) {
        overlay(screen, container, { rowFactory, action, underlay, catalog, content });
        return;
      }
      // The rotation table draws the actions menu itself.
      if (screen.layout === "actions") return;

      container.append(div(doc, "catalog-heading", screen.heading));
      if (screen.layout === "preview") {
        const head = div(doc, "rotation-head");
        head.append(...PREVIEW_HEAD.map((word) => div(doc, "preview-column", word)));
        container.append(head);
      }
      if (screen.layout === "maps") {
        container.append(div(doc, "map-rule", screen.rule ?? ""), div(doc, "map-preview"), div(doc, "map-dimensions"));
      }
      if (screen.layout === "rule") {
        container.append(rowFactory(pageTexts.settingsRows.common.label, "", -1, LIST_TOP_PX, "", undefined, true));
      }
      const rows = buildRows(screen, container, rowFactory);
      if (screen.layout === "preview") addPreviewOptions(screen, rows);
      container.append(rows);
      if (screen.layout === "weapons") {
        const tabs = div(doc, "catalog-tabs");
        for (const [text, name] of [
          ["L1", "previous-tab"],
          ["R1", "next-tab"],
        ] as const) {
          const button = doc.createElement("button");
          button.type = "button";
          button.textContent = text;
          button.setAttribute("aria-label", name);
          setKeyHint(button, name);
          button.addEventListener("click", () => action(name));
          tabs.append(button);
        }
        container.append(tabs);
      }
    },

    placeCatalogRows(screen, container, scroll, selected, weaponMask, weaponEditable = false, choices, rotationFrame) {
      if (OVERLAY_LAYOUTS.has(screen.layout)) return;
      if (screen.layout === "maps") placeMapPreview(screen, container, selected, rotationFrame);
      const picker = isPicker(screen.layout, rotationFrame);
      catalogRowsOf(container).forEach((row, w) => {
        const record = screen.rows[w];
        if (record === undefined || record === null) return;
        if (screen.layout === "weapons") {
          const cell = weaponCell(screen, record, w, scroll, weaponMask, weaponEditable);
          row.hidden = cell.hidden;
          row.style.left = px(cell.left);
          row.style.top = px(cell.top);
          row.classList.toggle("restricted", cell.restricted);
          const lock = row.querySelector<HTMLElement>(".restriction-state");
          if (lock !== null) lock.hidden = !cell.restricted;
          row.disabled = cell.disabled;
          row.setAttribute("aria-label", cell.ariaLabel);
          if (cell.bit === null) row.removeAttribute("aria-pressed");
          else row.setAttribute("aria-pressed", String(cell.restricted));
          return;
        }
        row.disabled = choices ? !choices.includes(w) : record.kind !== "link";
        // The frame loop alone shows and places the picker's rows.
        if (picker) return;
        row.hidden = !rowShown(screen, w, scroll);
        row.style.top = px(listRowTop(screen, w, scroll, rotationFrame));
        row.style.fontSize = "";
      });
    },
  };

  // The selected map's preview picture and its dimensions in bitmap lettering, beside the
  // edited rotation row.
  function placeMapPreview(
    screen: ScreenRecord,
    container: HTMLElement,
    selected: number,
    frame: RotationFrame | null | undefined,
  ): void {
    const preview = container.querySelector<HTMLElement>(":scope > .map-preview");
    const dimensions = container.querySelector<HTMLElement>(":scope > .map-dimensions");
    const mapId = screen.rows[selected]?.mapId;
    const map = mapId === undefined ? null : content.mapById(mapId);
    const top = px(previewTop(frame));
    if (preview !== null) {
      const image = map?.preview;
      preview.hidden = !image;
      if (image) {
        preview.style.backgroundImage = `url("/game/${image.file}")`;
        preview.style.backgroundPosition = `${-image.x}px ${-image.y}px`;
        preview.style.width = px(image.width);
        preview.style.height = px(image.height);
      }
      preview.style.top = top;
      preview.style.left = "353px";
    }
    if (dimensions === null) return;
    dimensions.style.top = top;
    const key = map === null ? "" : String(map.id);
    if (dimensions.dataset.map === key) return;
    dimensions.dataset.map = key;
    dimensions.replaceChildren();
    if (map === null) return;
    dimensionLabels(map).forEach((text, i) => {
      const span = container.ownerDocument.createElement("span");
      span.style.top = px(DIMENSION_TOPS_PX[i]!);
      dimensions.append(span);
      void drawBitmapText(span, text, LABEL_FONT, LABEL_SPACING);
    });
  }

  return catalog;
}

// Slides the picker's rows while the app is in picker mode: every animation frame from a change
// of the picker motion until the list has come to rest (at once with reduced motion), then no
// more frames. Only the rows' visibility, top and text size change, no element is made. Call
// the returned function whenever the motion or the rows change.
export function startPickerFrameLoop(
  app: HTMLElement,
  motion: () => PickerMotion | null,
  now: () => number = Date.now,
  reducedMotion: () => boolean = () => false,
): () => void {
  const view = app.ownerDocument.defaultView;
  let requested = false;
  const frame = (): void => {
    requested = false;
    const current = motion();
    if (current === null || app.dataset.rotationPicker !== "true") return;
    const at = reducedMotion() ? now() + MOTION_SETTLE_MS : now();
    const rows = catalogRowsOf(app);
    const shown = new Set<HTMLElement>();
    for (const placed of listMotion(current, at)) {
      const row = rows[placed.item];
      if (!placed.visible || row === undefined) continue;
      shown.add(row);
      setStyle(row, "top", px(placed.y));
      setStyle(row, "fontSize", px(SELECTED_TEXT_PX * placed.scale));
    }
    for (const row of rows) {
      if (row.hidden === shown.has(row)) row.hidden = !shown.has(row);
    }
    if (!motionSettled(current, at)) wake();
  };
  const wake = (): void => {
    if (view === null || requested) return;
    requested = true;
    view.requestAnimationFrame(frame);
  };
  wake();
  return wake;
}

// Writes a style property only when its value changes, so a list at rest costs no style work.
function setStyle(element: HTMLElement, property: "top" | "fontSize", value: string): void {
  if (element.style[property] !== value) element.style[property] = value;
}
