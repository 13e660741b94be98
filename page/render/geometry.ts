// The screen's geometry, in pixels of the 1280 × 720 game screen: the one place these numbers
// are written. The modules that place rows, the scene's cues and its scissor import them; the
// style sheets read the menu's as custom properties (`var(--row-pitch)` and the others below),
// which the chrome sets on the document's root from GEOMETRY_PROPERTIES before the first render.
export const SCREEN_WIDTH_PX = 1280;
export const SCREEN_HEIGHT_PX = 720;

// A list row: the rotation table, the rules and maps lists, the room, the actions and options.
export const ROW_PITCH_PX = 40;
// A settings field: common settings, the rule settings and Team Deathmatch screens.
export const FIELD_PITCH_PX = 34;
// A line of one history entry's settings.
export const HISTORY_LINE_PITCH_PX = 26;
// The rotation table's first row, where the pickers' and options' slots count from.
export const ROTATION_TOP_PX = 134;
// The first row of a list or form screen.
export const LIST_TOP_PX = 138;
// The row under a list: Next under the rotation, Apply under a form, a list's last row.
export const LAST_ROW_TOP_PX = 456;
// The scroll thumbs' track.
export const THUMB_TRACK_PX = 326;
// The band the rotation table's seven rows fill; a sliding picker shows its rows only there.
export const PICKER_BAND_HEIGHT_PX = 7 * ROW_PITCH_PX;

export const GEOMETRY_PROPERTIES: Readonly<Record<string, number>> = {
  "--row-pitch": ROW_PITCH_PX,
  "--field-pitch": FIELD_PITCH_PX,
  "--history-line-pitch": HISTORY_LINE_PITCH_PX,
  "--rotation-top": ROTATION_TOP_PX,
  "--list-top": LIST_TOP_PX,
  "--thumb-track": THUMB_TRACK_PX,
  "--picker-band": PICKER_BAND_HEIGHT_PX,
};

// Sets the custom properties the style sheets read, in px.
export function setGeometryProperties(root: HTMLElement): void {
  for (const [name, px] of Object.entries(GEOMETRY_PROPERTIES)) root.style.setProperty(name, `${px}px`);
}
