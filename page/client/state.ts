// The session state model: applies each session response the host sends back, in a fixed order
// (clock, redraw decision, motions, scene cue, notice, title), and keeps the newest state.
import { hostPage, pageText } from "./page-name";
import { isPicker } from "./picker";
import type { RenderHooks } from "./render-hooks";
import type { Screen } from "./screen";
import type {
  OptionMotion,
  PickerMotion,
  SceneCue,
  ScreenRecord,
  SentSessionResponse,
  SessionResponse,
  SessionState,
} from "./types";

export interface StateModelDeps {
  screen: Screen;
  hooks: RenderHooks;
  // Local wall clock, milliseconds since the Unix epoch.
  now(): number;
}

export interface StateModel {
  // The menu of the last applied response, or null before the first one.
  readonly state: SessionState | null;
  // Host time minus local time, from the last applied response.
  readonly offset: number;
  // Applies a session response and returns it with its page name narrowed. `connected` runs
  // once the response is known to be whole, before anything is drawn. Throws for a response
  // without `menu` or `host`.
  apply(response: unknown, connected: () => void): SessionResponse;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// The row holding the edited rotation entry's present rule (rules list) or map (maps list).
function markedRow(menu: SessionState, catalog: ScreenRecord, map: boolean): number {
  const entry = menu.rotation?.[menu.rotation_frame!.selected];
  const found = map
    ? catalog.rows.findIndex((row) => row?.mapId === (entry?.map ?? 2))
    : catalog.rows.findIndex((row) => row?.link === `maps-${entry?.rule ?? 0}`);
  return Math.max(found, 0);
}

// "maps-1" gives 1; a row without such a link gives -1.
function illustrationOf(link: string | null | undefined): number {
  if (typeof link !== "string") return -1;
  const dash = link.indexOf("-");
  if (dash < 0) return -1;
  const digits = link.slice(dash + 1);
  return /^\d+$/.test(digits) ? Number(digits) : -1;
}

export function createStateModel(deps: StateModelDeps): StateModel {
  let state: SessionState | null = null;
  let offset = 0;
  let redrawOwed = false;

  function motions(menu: SessionState, lines: number): void {
    const { hooks } = deps;
    const catalog = hooks.screenForPage(pageText(menu.page)) ?? null;
    const layout = catalog?.layout;
    const frame = menu.rotation_frame ?? null;
    const epoch = menu.selection_epoch ?? menu.epoch;
    const anchor = frame ? frame.selected - frame.scroll : 0;
    const count = catalog?.rows.length ?? 0;

    let picker: PickerMotion | null = null;
    if (catalog !== null && isPicker(layout, frame)) {
      const map = layout === "maps";
      picker = {
        selected: menu.selected,
        previous: menu.previous_selection ?? null,
        direction: menu.selection_direction ?? 0,
        count,
        anchor,
        marked: markedRow(menu, catalog, map),
        map,
        epoch,
        offset,
      };
    }
    hooks.pickerMotion(picker);

    let option: OptionMotion | null = null;
    if (frame && layout === "map-options") {
      option = { anchor, count, selected: menu.selected, scroll: menu.scroll, epoch, offset };
    }
    hooks.optionMotion(option);

    const framed = frame !== null && (picker !== null || option !== null);
    let index = menu.selected;
    if (framed) index = frame.selected;
    else if (menu.page === "catalog/actions") index = menu.choices?.indexOf(menu.selected) ?? -1;

    const cue: SceneCue = {
      page: framed ? "rotation" : pageText(menu.page),
      index,
      lines,
      epoch,
      scroll: framed ? frame.scroll : menu.scroll,
      rotationIndex: menu.underlay?.selected ?? 0,
      rotationScroll: menu.underlay?.scroll ?? 0,
      actionCount: menu.choices?.length ?? 2,
      illustration:
        picker !== null && menu.page === "catalog/rules" ? illustrationOf(catalog?.rows[menu.selected]?.link) : -1,
    };
    hooks.setSceneCue(cue);
  }

  function notice(response: SessionResponse): string | null {
    if (response.error !== undefined && response.error !== null) return response.error;
    const { menu, host } = response;
    if (typeof menu.notice === "string" && menu.notice !== "" && host.applied_revision !== menu.base_revision) {
      return menu.notice;
    }
    return null;
  }

  return {
    get state() {
      return state;
    },
    get offset() {
      return offset;
    },
    apply(raw, connected) {
      if (!isObject(raw) || !isObject(raw.menu) || !isObject(raw.host)) {
        throw "The host sent an incomplete session response.";
      }
      const sent = raw as unknown as SentSessionResponse;
      const menu: SessionState = { ...sent.menu, page: hostPage(sent.menu.page) };
      const response: SessionResponse = { ...sent, menu };
      const { host } = response;
      connected();

      offset = menu.server_time - deps.now();
      deps.hooks.setSceneClock(menu.epoch, offset);

      const changed = state === null || menu.revision !== state.revision || redrawOwed;
      state = menu;

      if (changed) {
        // Owed until the render has finished: after a render error the next response redraws,
        // even with the same revision.
        redrawOwed = true;
        deps.screen.mainRender(menu);
        redrawOwed = false;
        motions(menu, deps.screen.commentLineCount());
      }

      deps.screen.setNotice(notice(response));
      deps.screen.setWindowTitle(`yrn · ${host.running === true ? "host running" : "host stopped"}`);
      return response;
    },
  };
}
