// The session protocol as the page reads it: the session response that `request` returns for
// {"op":"session"}, the menu session state inside it, and the actions the page sends back.
// Scalars that the page only compares for equality are typed as JsonScalar.

import type { HostPage } from "./page-name";

export type { HostPage, PageName, UnknownPage } from "./page-name";

export type JsonScalar = string | number | boolean | null;
export type JsonValue = JsonScalar | JsonValue[] | { [key: string]: JsonValue };

export interface RotationEntry {
  rule: number; // 0 Deathmatch, 1 Team Deathmatch, any other "Unsupported rule"
  map: number; // map id of the content tree
  vossel: boolean;
}

export interface CommonSettings {
  max_characters?: number | null;
  friendly_fire?: boolean | null;
  lock_on?: boolean | null;
  enemy_nametags?: boolean | null;
  silent_mode?: boolean | null;
  auto_assign_teams?: boolean | null;
  switch_positions?: boolean | null;
  team_kill_limit?: number | null;
  idle_minutes?: number | null;
  weapon_mask?: number[] | null;
}

export interface Draft {
  name: string;
  password_length: number;
  condition: number; // 0..4
  comment: string;
  briefing_minutes?: number | null;
  tdm?: { minutes: number; rounds: number; tickets: number } | null;
  common?: CommonSettings | null;
}

export interface EditorKey {
  label: string;
  enabled: boolean;
}

export interface EditorState {
  field: number; // 0 game name, 1 password lock, 3 comment
  text: string;
  start: number; // UTF-16 code units
  end: number;
  revision: JsonScalar;
  key: number; // 0..44
  keys: EditorKey[];
}

// One kept Apply as the history screens show it; `time` is UTC ("2027-01-03T12:00:00Z").
export interface HistoryRow {
  number: number;
  time: string;
  user: string;
  console: string | null; // the start of the console's instance; null for the host's command line
  result: string; // "applied", "failed", "applying", "unfinished" or "kept"
  error: string | null;
  restored_from: number | null;
  changes: string[]; // what it changed against the entry before it
  first: boolean; // the oldest kept: nothing to compare with
}

// One setting of an entry: its value (null when the entry no longer has it) and, when it
// changed, what it was in the entry before (null for a setting that is new).
export interface HistoryLine {
  label: string;
  value: string | null;
  before: string | null;
  changed: boolean;
}

export interface HistoryEntryView extends HistoryRow {
  lines: HistoryLine[];
}

export interface SessionState {
  // Narrowed from the name the host sent when the state model applies the response.
  page: HostPage;
  revision: JsonScalar;
  context: JsonValue;
  epoch: number;
  server_time: number;
  selected: number;
  scroll: number;
  selection_epoch?: number | null;
  previous_selection?: number | null;
  selection_direction?: number | null;
  notice?: string | null;
  base_revision: JsonScalar;
  draft: Draft;
  rotation: RotationEntry[];
  rotation_frame?: { selected: number; scroll: number } | null;
  choices?: number[] | null;
  underlay?: { page: string; scroll: number; selected: number } | null;
  weapon_editable?: boolean | null;
  map_option_editable?: boolean | null;
  details?: JsonValue;
  editor?: EditorState | null;
  // The page the room's history hint leads to, from a host that has one.
  history_page?: string | null;
  history?: { entries: HistoryRow[] } | null;
  history_entry?: HistoryEntryView | null;
}

export interface HostStatus {
  running: boolean;
  applied_revision: JsonScalar;
}

export interface SessionResponse {
  menu: SessionState;
  host: HostStatus;
  error?: string | null;
}

// A session response as the host sends it, before its page name is narrowed.
export type SentSessionResponse = Omit<SessionResponse, "menu"> & {
  menu: Omit<SessionState, "page"> & { page: string };
};

// An action as raised by input, forms, catalog builders and chrome buttons; the session loop
// adds `instance`, `sequence` and `context` to make the event envelope.
export interface Action {
  action: string;
  repeat?: boolean;
  index?: number;
  text?: string;
  start?: number;
  end?: number;
  edit_revision?: JsonScalar;
  [field: string]: JsonValue | undefined;
}

export type SendAction = (action: Action) => void;

// Content-tree screens are looked up by page name ("catalog/…"); one lookup serves every module.
export type { ScreenLookup, ScreenRecord } from "../data/content";

// The motion of the rule or map picker over the rotation table.
export interface PickerMotion {
  selected: number;
  previous: number | null;
  direction: number;
  count: number;
  anchor: number;
  marked: number;
  map: boolean;
  epoch: number;
  offset: number;
}

// The motion of the map-options list over the rotation table.
export interface OptionMotion {
  anchor: number;
  count: number;
  selected: number;
  scroll: number;
  epoch: number;
  offset: number;
}

// What the background scene's cues follow.
export interface SceneCue {
  page: string;
  index: number;
  lines: number;
  epoch: number;
  scroll: number;
  rotationIndex: number;
  rotationScroll: number;
  actionCount: number;
  illustration: number;
}
