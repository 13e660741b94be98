// The rotation table: the host's list of games (up to forms.rotation.games) (rule, map, options), its "Next" row,
// its scroll bar and, on the actions page, the small actions menu attached to one row. The same
// table lies inert and dimmed under the rule and map pickers and under the map options. The
// cursor is not drawn by the rows: the background scene draws it.
import type { RotationEntry } from "../client/types";
import { forms, pageTexts, screenForPage } from "../data/builtin-content";
import type { MapRecord, ScreenRecord } from "../data/content";
import { drawBitmapText } from "./bitmap-text";
import type { RotationFrame } from "./catalog-place";
import { LAST_ROW_TOP_PX, OPTIONS_SHOWN, ROTATION_TOP_PX, ROW_PITCH_PX, THUMB_TRACK_PX, UPWARD_SLOT } from "./geometry";
import type { MenuRowFactory } from "./menu-row";

export const ROTATION_ROWS = forms.rotation.games;
// The "Next" row follows the last place a game can take.
export const NEXT_ROW_INDEX = forms.rotation.games;
const NEXT_ROW = pageTexts.rotationNext;
// The actions menu's rows: those of the content's screen "actions".
export const ACTION_LABELS: readonly string[] =
  screenForPage("catalog/actions")?.rows.map((row) => row?.label ?? "") ?? [];
const VISIBLE_ROWS = forms.rotation.visible;
const EMPTY_CELL = "----";
// The names of the rules the table names, from the content's rule list ("maps-<id>" rows).
const RULE_NAMES: ReadonlyMap<number, string> = new Map(
  forms.rotation.namedRules.map((rule) => [
    rule,
    screenForPage("catalog/rules")?.rows.find((row) => row?.link === `maps-${rule}`)?.label ?? "",
  ]),
);
const HEAD_CELLS = [
  ["RULE", 180],
  ["MAP", 647],
  ["OPTIONS", 1067],
] as const;

// The actions menu's state: `owner` is the rotation row it acts on.
export interface ActionsState {
  owner: number;
  selected: number;
  choices: readonly number[];
}

export interface RotationContent {
  mapById(id: number | string): MapRecord | null;
  actionsDescription: string;
}

export interface RotationRowView {
  hidden: boolean;
  top: number;
  current: boolean;
  empty: boolean;
  rule: string;
  map: string;
  option: string;
}

export interface ActionsMenuView {
  top: number;
  above: boolean;
  height: number;
  // By action index: hidden, top within the menu, selected.
  items: { hidden: boolean; top: number; selected: boolean }[];
}

export interface RotationView {
  rows: RotationRowView[];
  nextSelected: boolean;
  nextOpacity: number;
  thumb: { height: number; top: number };
  menu: ActionsMenuView | null;
}

export function ruleName(rule: number): string {
  return RULE_NAMES.get(rule) ?? "Unsupported rule";
}

// The rows a menu of `count` entries covers when it opens at the row on `slot`.
function coveredRows(owner: number, slot: number, count: number): [number, number] {
  return slot >= UPWARD_SLOT ? [owner - count, owner - 1] : [owner + 1, owner + count];
}

export function rotationView(
  rotation: readonly RotationEntry[],
  selected: number,
  scroll: number,
  actions: ActionsState | null,
  mapName: (id: number) => string | null,
): RotationView {
  const owner = actions?.owner ?? -1;
  const n = actions?.choices.length ?? 0;
  const slot = owner - scroll;
  const [coverFrom, coverTo] = actions ? coveredRows(owner, slot, n) : [1, 0];
  const rows: RotationRowView[] = [];
  for (let c = 0; c < ROTATION_ROWS; c += 1) {
    const entry = rotation[c];
    const covered = coverFrom <= c && c <= coverTo;
    rows.push({
      hidden: c < scroll || c >= scroll + VISIBLE_ROWS || c > rotation.length || covered,
      top: ROTATION_TOP_PX + (c - scroll) * ROW_PITCH_PX,
      current: c === (actions ? owner : selected),
      empty: entry === undefined,
      rule: entry ? ruleName(entry.rule) : EMPTY_CELL,
      map: entry ? (mapName(entry.map) ?? EMPTY_CELL) : EMPTY_CELL,
      option: entry?.vossel === true ? "DP" : "",
    });
  }
  const k = Math.min(ROTATION_ROWS, rotation.length + 1);
  let menu: ActionsMenuView | null = null;
  if (actions) {
    const above = slot >= UPWARD_SLOT;
    menu = {
      top: ROTATION_TOP_PX + slot * ROW_PITCH_PX + (above ? -n * ROW_PITCH_PX : ROW_PITCH_PX),
      above,
      height: n * ROW_PITCH_PX,
      items: ACTION_LABELS.map((_, a) => {
        const position = actions.choices.indexOf(a);
        return { hidden: position < 0, top: ROW_PITCH_PX * Math.max(0, position), selected: a === actions.selected };
      }),
    };
  }
  return {
    rows,
    nextSelected: actions === null && selected === NEXT_ROW_INDEX,
    nextOpacity: actions ? 0.2 : 1,
    thumb: {
      height: THUMB_TRACK_PX * Math.min(1, VISIBLE_ROWS / k),
      top: (THUMB_TRACK_PX * scroll) / Math.max(VISIBLE_ROWS, k),
    },
    menu,
  };
}

export interface DimView {
  // By rotation row: its opacity and which of its cells are hidden.
  rows: { opacity: number; ruleHidden: boolean; mapHidden: boolean; optionHidden: boolean }[];
  nextOpacity: number;
  frameRow: number;
  // Texts that replace the frame row's cells, when given.
  rule: string | null;
  map: string | null;
  option: string | null;
}

// The table under a picker or the map options: the edited row stands out, the cell the picker
// replaces is hidden, and the rows under the option list lose their map and option cells.
export function dimView(screen: ScreenRecord, frame: RotationFrame, picker: boolean, mapName: string | null): DimView {
  const f = frame.selected;
  const a = f - frame.scroll;
  const options = screen.layout === "map-options";
  const h = Math.min(OPTIONS_SHOWN, screen.rows.length);
  const [coverFrom, coverTo] = options ? coveredRows(f, a, h) : [1, 0];
  const rows = [];
  for (let c = 0; c < ROTATION_ROWS; c += 1) {
    const covered = coverFrom <= c && c <= coverTo;
    rows.push({
      opacity: c === f ? 1 : 0.15,
      ruleHidden: picker && c === f && screen.layout === "rules",
      mapHidden: (picker && c === f && screen.layout === "maps") || covered,
      optionHidden: covered,
    });
  }
  return {
    rows,
    nextOpacity: 0.2,
    frameRow: f,
    rule: screen.layout !== "rules" ? (screen.rule ?? "") : null,
    map: options ? (mapName ?? EMPTY_CELL) : null,
    option: options ? "" : null,
  };
}

function span(doc: Document, className: string): HTMLSpanElement {
  const made = doc.createElement("span");
  made.className = className;
  return made;
}

interface RowCells {
  row: HTMLButtonElement;
  rule: HTMLElement;
  map: HTMLElement;
  option: HTMLElement;
}

function cellsOf(row: HTMLButtonElement): RowCells {
  return {
    row,
    rule: row.querySelector<HTMLElement>(".rotation-rule")!,
    map: row.querySelector<HTMLElement>(".rotation-map")!,
    option: row.querySelector<HTMLElement>(".rotation-option")!,
  };
}

function tableOf(container: HTMLElement): HTMLElement | null {
  return container.querySelector<HTMLElement>(".rotation-table");
}

function rotationRows(table: HTMLElement): RowCells[] {
  return [...table.querySelectorAll<HTMLButtonElement>(":scope > .rotation-row")].map(cellsOf);
}

function markCurrent(row: HTMLElement, current: boolean): void {
  row.classList.toggle("selected", current);
  row.setAttribute("aria-current", String(current));
}

export interface RotationTable {
  buildRotationTable(container: HTMLElement, rowFactory: MenuRowFactory, actions?: boolean): void;
  updateRotationTable(
    container: HTMLElement,
    rotation: readonly RotationEntry[],
    selected: number,
    scroll: number,
    actions: ActionsState | null,
  ): void;
  // Dims the table that lies under a picker (`picker`) or under the options of `screen`'s map.
  dimRotationTable(container: HTMLElement, screen: ScreenRecord, frame: RotationFrame, picker: boolean): void;
}

export function createRotationTable(content: RotationContent): RotationTable {
  const mapName = (id: number | string): string | null => content.mapById(id)?.name ?? null;
  return {
    buildRotationTable(container, rowFactory, actions = false) {
      const doc = container.ownerDocument;
      const table = doc.createElement("div");
      table.className = "rotation-table";
      table.inert = actions;

      const head = doc.createElement("div");
      head.className = "rotation-head";
      for (const [text, left] of HEAD_CELLS) {
        const cell = doc.createElement("span");
        cell.style.left = `${left}px`;
        head.append(cell);
        void drawBitmapText(cell, text, "000036", -2, "#9bb6b6");
      }
      table.append(head);

      for (let c = 0; c < ROTATION_ROWS; c += 1) {
        const row = rowFactory("", "", c, ROTATION_TOP_PX, content.actionsDescription);
        row.classList.add("rotation-row");
        row.querySelector(".row-label")?.classList.replace("row-label", "rotation-rule");
        row.querySelector(".row-value")?.classList.replace("row-value", "rotation-map");
        const number = span(doc, "rotation-number");
        row.append(number, span(doc, "rotation-option"));
        void drawBitmapText(number, String(c + 1).padStart(2, "0"), "000031", -4);
        table.append(row);
      }
      const next = rowFactory(NEXT_ROW.label, "", NEXT_ROW_INDEX, LAST_ROW_TOP_PX, NEXT_ROW.description, "next");
      next.classList.add("next-row", "rotation-next");
      table.append(next);

      const scrollBar = doc.createElement("div");
      scrollBar.className = "rotation-scroll";
      scrollBar.append(doc.createElement("i"));
      table.append(scrollBar);
      container.append(table);

      if (!actions) return;
      const menu = doc.createElement("div");
      menu.className = "rotation-actions";
      menu.setAttribute("role", "menu");
      ACTION_LABELS.forEach((label, a) => {
        const row = rowFactory(label, "", a, 0, content.actionsDescription);
        row.classList.add("rotation-action");
        row.setAttribute("role", "menuitem");
        menu.append(row);
      });
      container.append(menu);
    },

    updateRotationTable(container, rotation, selected, scroll, actions) {
      const table = tableOf(container);
      if (table === null) return;
      const view = rotationView(rotation, selected, scroll, actions, mapName);
      rotationRows(table).forEach((cells, c) => {
        const row = view.rows[c]!;
        cells.row.hidden = row.hidden;
        cells.row.style.top = `${row.top}px`;
        cells.row.style.opacity = "";
        markCurrent(cells.row, row.current);
        cells.row.classList.toggle("empty", row.empty);
        cells.row.classList.toggle("action-owner", actions !== null && row.current);
        cells.rule.textContent = row.rule;
        cells.map.textContent = row.map;
        cells.option.textContent = row.option;
        for (const cell of [cells.rule, cells.map, cells.option]) cell.style.visibility = "";
      });
      const next = table.querySelector<HTMLElement>(":scope > .rotation-next");
      if (next !== null) {
        markCurrent(next, view.nextSelected);
        next.style.opacity = String(view.nextOpacity);
      }
      const thumb = table.querySelector<HTMLElement>(":scope > .rotation-scroll > i");
      if (thumb !== null) {
        thumb.style.height = `${view.thumb.height}px`;
        thumb.style.top = `${view.thumb.top}px`;
      }
      const menu = container.querySelector<HTMLElement>(":scope > .rotation-actions");
      if (menu === null || view.menu === null) return;
      menu.style.top = `${view.menu.top}px`;
      menu.style.height = `${view.menu.height}px`;
      menu.classList.toggle("above", view.menu.above);
      menu.querySelectorAll<HTMLElement>(".rotation-action").forEach((row, a) => {
        const item = view.menu!.items[a]!;
        row.hidden = item.hidden;
        row.style.top = `${item.top}px`;
        markCurrent(row, !item.hidden && item.selected);
      });
    },

    dimRotationTable(container, screen, frame, picker) {
      const table = tableOf(container);
      if (table === null) return;
      const view = dimView(screen, frame, picker, screen.mapId === undefined ? null : mapName(screen.mapId));
      rotationRows(table).forEach((cells, c) => {
        const row = view.rows[c]!;
        cells.row.style.opacity = String(row.opacity);
        cells.rule.style.visibility = row.ruleHidden ? "hidden" : "";
        cells.map.style.visibility = row.mapHidden ? "hidden" : "";
        cells.option.style.visibility = row.optionHidden ? "hidden" : "";
        if (c !== view.frameRow) return;
        if (view.rule !== null) cells.rule.textContent = view.rule;
        if (view.map !== null) cells.map.textContent = view.map;
        if (view.option !== null) cells.option.textContent = view.option;
      });
      const next = table.querySelector<HTMLElement>(":scope > .rotation-next");
      if (next !== null) next.style.opacity = String(view.nextOpacity);
    },
  };
}
