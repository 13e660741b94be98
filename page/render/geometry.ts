// The screen's shared geometry, in pixels of the 1280 × 720 game screen: every length that more
// than one module, or a module and a style sheet, place things by (the pitches, the tops rows
// count from, the heading line) is written here and only here. The modules that place rows, the
// scene's cues and its scissor import them; the style sheets read the menu's as custom properties
// (`var(--row-pitch)` and the others below), which the chrome sets on the document's root from
// GEOMETRY_PROPERTIES before the first render. A length that one module or one style rule alone
// places (a column's left edge, a dialog's size) stays beside it, named there.
export const SCREEN_WIDTH_PX = 1280;
export const SCREEN_HEIGHT_PX = 720;

// The menu's left edge: its rows, the first column of the weapon grid, the tabs, the history's
// columns and the description line.
export const MENU_LEFT_PX = 118;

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
// A screen's heading line: the catalog's heading, the Team Deathmatch heading, and the settings'
// rule row with the rule summary beside it.
export const HEADING_TOP_PX = 170;
// The first field under the heading line: the rule screen's and the Team Deathmatch form's.
export const FIELDS_UNDER_HEADING_TOP_PX = HEADING_TOP_PX + FIELD_PITCH_PX;
// The row under a list: Next under the rotation, Apply under a form, a list's last row.
export const LAST_ROW_TOP_PX = 456;
// The scroll thumbs' track.
export const THUMB_TRACK_PX = 326;
// From this rotation slot on, what opens at a row (the actions menu, the map options, the map
// preview) opens above it; below it there is no room.
export const UPWARD_SLOT = 5;
// The most map-option rows shown at once at a rotation row.
export const OPTIONS_SHOWN = 4;
// The band the rotation table's seven rows fill; a sliding picker shows its rows only there.
export const PICKER_BAND_HEIGHT_PX = 7 * ROW_PITCH_PX;

export const GEOMETRY_PROPERTIES: Readonly<Record<string, number>> = {
  "--menu-left": MENU_LEFT_PX,
  "--row-pitch": ROW_PITCH_PX,
  "--field-pitch": FIELD_PITCH_PX,
  "--history-line-pitch": HISTORY_LINE_PITCH_PX,
  "--rotation-top": ROTATION_TOP_PX,
  "--list-top": LIST_TOP_PX,
  "--heading-top": HEADING_TOP_PX,
  "--thumb-track": THUMB_TRACK_PX,
  "--picker-band": PICKER_BAND_HEIGHT_PX,
};

// Sets the custom properties the style sheets read, in px.
export function setGeometryProperties(root: HTMLElement): void {
  for (const [name, px] of Object.entries(GEOMETRY_PROPERTIES)) root.style.setProperty(name, `${px}px`);
}
