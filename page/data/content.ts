// The lobby content as the page reads it: one type for every record of the content tree, the
// pooled file resolved into that tree, and the lookups every module shares (screens by page
// name, maps by id, the icon layer tables and the fixed page texts).
//
// The generated file stores repeated values once, in a string pool; a text "@N" anywhere in the
// tree stands for pool entry N. It is resolved once, when the page script loads.

// A rectangle of an art file under "/game/". The other keys of the record are carried for the
// host and not read here.
export interface ImageRef {
  readonly file: string;
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
  readonly [carried: string]: unknown;
}

export interface FloorPlan {
  // Image files, lowest level first (one to three).
  readonly layers: readonly string[];
  readonly grid: string;
  // Layer 0 is a basement level.
  readonly basement: boolean;
  readonly initial?: number;
  readonly source?: string;
}

export interface MapRecord {
  readonly id: number;
  readonly name: string;
  readonly description?: string;
  // Height, depth and width, three digits each.
  readonly dimensions?: readonly string[];
  readonly preview?: ImageRef;
  readonly floorplan?: FloorPlan;
  readonly source?: string;
}

// A value's constraints, kept for the host.
export interface Limits {
  readonly min?: number;
  readonly max?: number;
  readonly step?: number;
  readonly unit?: string;
  readonly choices?: readonly string[];
  readonly optionByte?: number;
  readonly serviceGate?: string;
}

export interface RowRecord {
  readonly label: string;
  readonly description: string;
  readonly kind: "link" | "field" | string;
  // The screen that activating the row opens.
  readonly link?: string;
  readonly value?: string;
  readonly limits?: Limits;
  // The screen the details action opens: a map layout or a weapon info page.
  readonly details?: string;
  readonly mapId?: number;
  // The row that applies the settings (the rule settings' "Apply").
  readonly applies?: boolean;
  // The bit of the weapon restriction mask that a weapon row locks (the generator's rule).
  readonly restrictionBit?: number;
  readonly icon?: ImageRef;
  readonly source?: string;
}

export interface ScreenRecord {
  // Absent or empty: the chrome chooses the title by page.
  readonly title?: string;
  readonly heading: string;
  readonly layout: string;
  readonly description: string;
  readonly rows: readonly (RowRecord | null)[];
  // Rows shown at once.
  readonly visible: number;
  // The rule the screen belongs to ("maps", "map-options", "preview").
  readonly rule?: string;
  // The map the screen belongs to ("map-options", "preview", "map-layout").
  readonly mapId?: number;
  // The sibling screens the tab actions step through.
  readonly tabs?: readonly string[];
  readonly boundedTabs?: boolean;
  // Index of this screen in `tabs` ("weapon-info").
  readonly page?: number;
  readonly body?: string;
  // Grade letters for DMG, DST, PNT, STB, RLD, LKD.
  readonly grades?: readonly string[];
  // The level shown ("map-layout").
  readonly floor?: number;
  readonly source?: string;
}

export interface ContentTree {
  readonly maps: Readonly<Record<string, MapRecord>>;
  readonly screens: Readonly<Record<string, ScreenRecord>>;
  readonly source?: unknown;
}

export interface IconCrop {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
}

export interface IconLayer {
  readonly node?: number;
  readonly hash?: string;
  readonly file: string;
  readonly crop: IconCrop;
  // r, g, b in 0..255; a in 1/128 (128 leaves the alpha as it is).
  readonly color: readonly [number, number, number, number];
}

export interface ConditionIcon {
  readonly animation?: string;
  readonly group?: number;
  readonly layers: readonly IconLayer[];
}

export interface IconLayers {
  readonly conditions: readonly ConditionIcon[];
  readonly key: readonly IconLayer[];
  readonly options: readonly (readonly IconLayer[])[];
}

export interface CommonRowText {
  readonly id: number;
  readonly label: string;
  readonly helpId: number;
  readonly description: string;
  // The value's bounds, on the rows the host steps.
  readonly limits?: Limits;
  // The draft member the row shows: "briefing_minutes" is the draft's own, "common.<key>" a
  // member of its common settings. A number is shown with its `unit` (`zero` in place of 0);
  // `restriction` marks the weapon restriction switch and the restricted weapons link.
  readonly binds?: {
    readonly draft: string;
    readonly unit?: string;
    readonly zero?: string;
    readonly restriction?: "switch" | "weapons";
  };
}

export interface RowText {
  readonly label: string;
  readonly description: string;
}

export interface PageTexts {
  // The room's rows: game name, password lock, conditions, comment and the way on.
  readonly roomLabels: readonly string[];
  readonly descriptions: readonly string[];
  // The rule the Team Deathmatch form edits: its name, and its fields' texts.
  readonly tdmName: string;
  readonly tdmDescriptions: readonly string[];
  readonly tdmLabels: readonly string[];
  readonly tdmUnits: readonly string[];
  readonly tdmSummary: readonly string[];
  // The room's conditions, by the draft's `condition`.
  readonly conditions: readonly string[];
  readonly text: { readonly base: number; readonly selectedScale: number; readonly idleScale: number };
  readonly common: readonly CommonRowText[];
  readonly history: HistoryTexts;
  // The screens' titles by kind.
  readonly titles: { readonly rotation: string; readonly settings: string; readonly common: string };
  // The settings forms' Common Settings row and their Apply row.
  readonly settingsRows: { readonly common: RowText; readonly apply: RowText };
  // The row under the rotation table that proceeds to the rule settings.
  readonly rotationNext: RowText;
}

// The history screens' texts; "{n}" and "{value}" are filled in.
export interface HistoryTexts {
  readonly title: string;
  readonly hint: string;
  readonly heading: string;
  readonly description: string;
  readonly empty: string;
  readonly columns: readonly string[];
  readonly console: string;
  readonly commandLine: string;
  readonly results: Readonly<Record<string, string>>;
  readonly restoreOf: string;
  readonly keptBefore: string;
  readonly firstKept: string;
  readonly noChange: string;
  readonly entryTitle: string;
  readonly entryDescription: string;
  readonly changedFrom: string;
  readonly added: string;
  readonly removed: string;
  readonly restore: string;
  readonly restoreDescription: string;
  readonly confirmQuestion: string;
  readonly confirm: string;
  readonly cancel: string;
}

// The sizes and layouts of the forms, which the host is built with too (content/forms.json).
export interface Forms {
  // The rows of the page's own forms by their roles, in row order (render/forms/form-rows.ts);
  // the Team Deathmatch form's first rows are the draft's "tdm.<member>" values.
  readonly room: { readonly rows: readonly string[] };
  readonly settings: { readonly rows: readonly string[] };
  readonly tdm: { readonly rule: number; readonly rows: readonly string[] };
  // The most games a rotation holds; its rows shown at once; the rules its table names (any other
  // shows as unsupported).
  readonly rotation: { readonly games: number; readonly visible: number; readonly namedRules: readonly number[] };
  // The history screens: entries of the list and lines of one entry's settings shown at once.
  readonly history: { readonly visible: number; readonly lines: number };
  // The weapon screens' grid: cells in rows of `columns`; a weapon screen scrolls by whole rows.
  readonly weapons: { readonly columns: number };
  // The screen layouts the host and the page draw; every screen is of one of them.
  readonly layouts: readonly string[];
  // A weapon id is a kind letter and a number below `perKind`; its bit is the kind's base plus
  // the number, and never the restriction switch's bit.
  readonly restrictions: {
    readonly kinds: Readonly<Record<string, number>>;
    readonly perKind: number;
    readonly switchBit: number;
  };
  // The room rows the editor edits, by their roles, with their length limits, and the on-screen
  // keyboard: character keys in rows of `columns`, then one row of wide keys.
  readonly editor: {
    readonly fields: readonly { readonly name: string; readonly maxLength: number }[];
    readonly columns: number;
    readonly plain: string;
    readonly shifted: string;
    readonly wide: readonly { readonly key: string; readonly label: string; readonly group: string }[];
  };
}

// The generated file as it is checked in.
export interface PooledContent {
  readonly version?: string;
  readonly pool: readonly unknown[];
  readonly tree: unknown;
  readonly iconLayers: unknown;
  readonly pageTexts: unknown;
  readonly forms: unknown;
}

export type ScreenLookup = (page: string) => ScreenRecord | null;

export interface Content {
  readonly version: string;
  readonly tree: ContentTree;
  readonly iconLayers: IconLayers;
  readonly pageTexts: PageTexts;
  readonly forms: Forms;
  // The description of the screen "actions", shown under the rotation table's actions menu.
  readonly actionsDescription: string;
  screenForPage: ScreenLookup;
  mapById(id: number | string): MapRecord | null;
}

const CATALOG_PREFIX = "catalog/";
const POOL_REFERENCE = /^@(\d+)$/;

// Stands for "nothing": a reference beyond the pool. A record leaves that member out; a list
// keeps the place empty (null), so the elements after it keep their indices: the host
// addresses rows by index.
const ABSENT = Symbol("absent");

function resolveValue(pool: readonly unknown[], value: unknown): unknown {
  if (typeof value === "string") {
    const match = POOL_REFERENCE.exec(value);
    if (match === null) return value;
    const index = Number(match[1]);
    return index < pool.length ? pool[index] : ABSENT;
  }
  if (Array.isArray(value)) {
    return value.map((element) => {
      const resolved = resolveValue(pool, element);
      return resolved === ABSENT ? null : resolved;
    });
  }
  if (typeof value === "object" && value !== null) {
    const out: Record<string, unknown> = {};
    for (const [key, element] of Object.entries(value)) {
      const resolved = resolveValue(pool, element);
      if (resolved !== ABSENT) out[key] = resolved;
    }
    return out;
  }
  return value;
}

// Resolves every pool reference of `value`, depth first, into a new structure. Pool entries are
// taken as stored: they never hold references themselves.
export function resolvePooled(pool: readonly unknown[], value: unknown): unknown {
  const resolved = resolveValue(pool, value);
  return resolved === ABSENT ? undefined : resolved;
}

function record(value: unknown): Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

export function createContent(file: PooledContent): Content {
  const tree = record(resolvePooled(file.pool, file.tree));
  const resolved: ContentTree = {
    maps: record(tree.maps) as ContentTree["maps"],
    screens: record(tree.screens) as ContentTree["screens"],
    source: tree.source,
  };
  const { screens, maps } = resolved;
  const screenForPage: ScreenLookup = (page) => {
    if (!page.startsWith(CATALOG_PREFIX)) return null;
    const name = page.slice(CATALOG_PREFIX.length);
    return Object.hasOwn(screens, name) ? screens[name]! : null;
  };
  return {
    version: file.version ?? "",
    tree: resolved,
    iconLayers: resolvePooled(file.pool, file.iconLayers) as IconLayers,
    pageTexts: resolvePooled(file.pool, file.pageTexts) as PageTexts,
    forms: file.forms as Forms,
    actionsDescription: Object.hasOwn(screens, "actions") ? screens.actions!.description : "",
    screenForPage,
    mapById(id) {
      const key = typeof id === "number" ? String(id) : id;
      return Object.hasOwn(maps, key) ? maps[key]! : null;
    },
  };
}
