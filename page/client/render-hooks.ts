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

// A hook set that stores what it is given. `screenForPage` defaults to "no catalog screen"
// until the content tree is wired in.
export function createRenderStore(
  screenForPage: ScreenLookup = () => null,
  startEpoch = Date.now(),
): RenderHooks & { readonly values: RenderValues } {
  const values: RenderValues = {
    picker: null,
    option: null,
    sceneEpoch: startEpoch,
    sceneOffset: 0,
    cue: null,
  };
  return {
    values,
    screenForPage,
    pickerMotion(motion) {
      values.picker = motion;
    },
    optionMotion(motion) {
      values.option = motion;
    },
    setSceneClock(epoch, offset) {
      values.sceneEpoch = epoch;
      values.sceneOffset = offset;
    },
    setSceneCue(cue) {
      values.cue = cue;
    },
  };
}
