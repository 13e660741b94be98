// The seams between the state application and the renderers that follow it: the catalog
// screens of the content tree, the picker and option motions, and the background scene's clock
// and cue. The state application sets them; the catalog frame loop and the scene read them.
import type { OptionMotion, PickerMotion, SceneCue, ScreenLookup } from "./types";

export interface RenderHooks {
  // The content-tree screen of a "catalog/…" page, none for any other page.
  screenForPage: ScreenLookup;
  pickerMotion(motion: PickerMotion | null): void;
  optionMotion(motion: OptionMotion | null): void;
  // The menu epoch (host milliseconds) and the server time offset (host minus local).
  setSceneClock(epoch: number, offset: number): void;
  setSceneCue(cue: SceneCue): void;
}

// The values as last set, for the renderers that read them every frame.
export interface RenderValues {
  picker: PickerMotion | null;
  option: OptionMotion | null;
  sceneEpoch: number;
  sceneOffset: number;
  cue: SceneCue | null;
}

// Who follows the values: the scene redraws when what it shows has changed, the picker's frame
// loop places the rows after every render of a changed state.
export interface RenderListener {
  // The cue, the picker motion or the option motion now differs from before, field by field.
  sceneChanged?(): void;
  // The picker motion has been set (again) for a changed state.
  pickerSet?(): void;
}

// Records of scalars, field by field.
function sameRecord(a: object | null, b: object | null): boolean {
  if (a === null || b === null) return a === b;
  const keys = Object.keys(a) as (keyof typeof a)[];
  return keys.length === Object.keys(b).length && keys.every((key) => a[key] === b[key]);
}

// A hook set that stores what it is given.
export function createRenderStore(
  screenForPage: ScreenLookup,
  startEpoch = Date.now(),
  listener: RenderListener = {},
): RenderHooks & { readonly values: RenderValues } {
  const values: RenderValues = {
    picker: null,
    option: null,
    sceneEpoch: startEpoch,
    sceneOffset: 0,
    cue: null,
  };
  const set = <K extends "picker" | "option" | "cue">(key: K, value: RenderValues[K]): void => {
    const changed = !sameRecord(value, values[key]);
    values[key] = value;
    if (changed) listener.sceneChanged?.();
  };
  return {
    values,
    screenForPage,
    pickerMotion(motion) {
      set("picker", motion);
      listener.pickerSet?.();
    },
    optionMotion(motion) {
      set("option", motion);
    },
    setSceneClock(epoch, offset) {
      values.sceneEpoch = epoch;
      values.sceneOffset = offset;
    },
    setSceneCue(cue) {
      set("cue", cue);
    },
  };
}
