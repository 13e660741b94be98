import { beforeAll, describe, expect, it } from "vitest";
import type { OptionMotion, PickerMotion, SceneCue } from "../../client/types";
import { screenForPage } from "../../data/builtin-content";
import { cueTicks, INITIAL_CUE, introLength, SceneCues } from "./cues";
import { decodeSceneDocument, type SceneDocument } from "./document";
import { buildNodeList, FrameNodes, SceneGraph } from "./graph";
import { SCENE_DOCUMENT_GZIP_BASE64 } from "./scene-document";
import { COPY, ILLUSTRATION_BY_RULE, PRESET, ROOT } from "./scene-ids";
import { evaluateTrack } from "./track";

let doc: SceneDocument;
let frame: FrameNodes;
let cues: SceneCues;

beforeAll(async () => {
  doc = await decodeSceneDocument(SCENE_DOCUMENT_GZIP_BASE64);
  frame = new FrameNodes(new SceneGraph(buildNodeList(doc)));
  cues = new SceneCues(doc);
});

const NOW = 1_000_000;
const cue = (fields: Partial<SceneCue>): SceneCue => ({ ...INITIAL_CUE, epoch: NOW, ...fields });

function step(fields: {
  cue?: SceneCue | null;
  picker?: PickerMotion | null;
  option?: OptionMotion | null;
  now?: number;
}) {
  frame.begin();
  cues.step(frame, { cue: null, picker: null, option: null, now: NOW, menuTicks: 0, ...fields }, 0);
  const at = (id: number) => frame.node(id)?.vertices?.[0];
  const visible = (id: number) => frame.node(id)?.visible !== false;
  return { at, visible };
}

const ROOTS = [
  3001,
  4001,
  5001,
  6001,
  7001,
  8001,
  9001,
  10001,
  14001,
  17001,
  18001,
  19001,
  ...Array.from({ length: 9 }, (_, k) => 15001 + 128 * k),
];

type PresetGroup = keyof typeof PRESET;
const GROUPS = Object.keys(PRESET) as PresetGroup[];
const presetsOf = (group: PresetGroup) => doc[`${group}Presets`];
// The keys the cues name, by group: every constant, and the illustration of every rule.
function namedKeys(group: PresetGroup): string[] {
  const keys: string[] = Object.values(PRESET[group]).flat();
  return group === "illustration" ? [...keys, ...ILLUSTRATION_BY_RULE.values()] : keys;
}

describe("scene cues", () => {
  it("hides every page-driven group before the first answer (null cue and the initial record alike)", () => {
    for (const initial of [null, INITIAL_CUE]) {
      const { visible } = step({ cue: initial });
      expect(ROOTS.filter(visible)).toEqual([]);
    }
  });

  it("has every preset the cues name, tracks only on existing nodes, intros of 100 ticks", () => {
    const ids = new Set(buildNodeList(doc).map((n) => n.id));
    const maps = [
      doc.selectionPresets,
      doc.rulePresets,
      doc.commonPresets,
      doc.rotationPresets,
      doc.actionPresets,
      doc.pickerPresets,
      doc.optionPresets,
      doc.illustrationPresets,
    ];
    for (const map of maps)
      for (const tracks of Object.values(map)) for (const t of tracks) expect(ids.has(t.node)).toBe(true);
    for (const intro of ["b3d4e8", "b5d4e8", "53aee4", "53aee5", "b4d4e8", "b554e8"])
      expect(introLength(doc.selectionPresets[intro]!)).toBe(100);
    for (const intro of ["4ea2f8", "4ea2ac", "4ea2b0"]) expect(introLength(doc.rulePresets[intro]!)).toBe(100);
    expect(Object.keys(doc.illustrationPresets)).toHaveLength(13);
  });

  // The cues take their keys from scene-ids.ts alone (a key outside PresetKey does not compile),
  // and quietly skip a key the document lacks: so each named key must be in its own group.
  it.each(GROUPS)("names only %s presets that the document has, and names them all", (group) => {
    const named = namedKeys(group);
    expect(named.filter((key) => !Object.hasOwn(presetsOf(group), key))).toEqual([]);
    expect(Object.keys(presetsOf(group)).filter((key) => !named.includes(key))).toEqual([]);
  });

  it("starts every highlight with an intro of 100 ticks", () => {
    const pairs = GROUPS.flatMap((group) =>
      Object.values(PRESET[group])
        .filter(Array.isArray)
        .map(([intro]) => [group, intro, introLength(presetsOf(group)[intro] ?? [])]),
    );
    expect(pairs.length).toBeGreaterThan(9);
    expect(pairs.filter(([, , length]) => length !== 100)).toEqual([]);
  });

  it("names nodes of the document: the groups' roots and their copies", () => {
    const nodes = new Map(buildNodeList(doc).map((n) => [n.id, n]));
    const missing = Object.entries(ROOT).filter(([, id]) => !nodes.has(id));
    expect(missing).toEqual([]);
    const rows = Array.from({ length: COPY.pickerRows }, (_, k) => ROOT.pickerRow + COPY.pickerRowStep * k);
    const roots = [
      ...Object.entries(ROOT)
        .filter(([name]) => name !== "pickerMark")
        .map(([, id]) => id),
      ...rows,
    ];
    expect(roots.filter((id) => nodes.get(id)?.parent !== 0)).toEqual([]);
    expect(nodes.get(ROOT.pickerMark + COPY.pickerRowStep * (COPY.pickerRows - 1))?.parent).toBe(rows.at(-1));
  });

  it("has an illustration for each rule the rules picker lists, by the rule id its row links to", () => {
    const rules = screenForPage("catalog/rules")!.rows.map((row) => Number(String(row?.link).replace("maps-", "")));
    expect(rules).toHaveLength(12);
    expect([...ILLUSTRATION_BY_RULE.keys()]).toEqual(rules);
  });

  it.each([
    [0, 1, 133],
    [1, 1, 173],
    [2, 1, 213],
    [3, 2, 253],
    [4, 1, 453],
  ])("room row %i (%i comment lines) at y %i", (index, lines, y) => {
    const { at, visible } = step({ cue: cue({ page: "room", index, lines }) });
    expect(visible(3001)).toBe(true);
    expect(at(3001)).toEqual([115, y]);
  });

  it.each([
    [2, "53aee5", "c4195a"],
    [4, "b4d4e8", "523103"],
  ])("room row 3 with %i comment lines plays %s, then %s from its time 0", (lines, intro, steady) => {
    const bar = 3003;
    const expectState = (ms: number, preset: string, introTicks: number) => {
      const now = NOW + ms;
      const t = cueTicks(NOW, 0, now) - introTicks;
      step({ cue: cue({ page: "room", index: 3, lines }), now });
      const track = doc.selectionPresets[preset]!.find((tr) => tr.node === bar)!;
      expect(frame.node(bar)?.size).toEqual(evaluateTrack(track, t).size);
      expect(frame.node(bar)?.colors).toEqual(evaluateTrack(track, t).colors);
    };
    expectState(200, intro, 0);
    expectState(700, steady, 100);
  });

  it.each([
    ["settings", 0, 134],
    ["settings", 1, 166],
    ["settings", 2, 453],
    ["tdm", 0, 200],
    ["tdm", 2, 268],
    ["tdm", 3, 134],
    ["tdm", 4, 453],
  ])("%s row %i puts the rule cursor at y %i", (page, index, y) => {
    const { at, visible } = step({ cue: cue({ page, index }) });
    expect(at(5001)).toEqual([115, y]);
    expect([visible(4001), visible(5001), visible(6001)]).toEqual([page === "tdm", true, page === "tdm"]);
    if (page === "tdm")
      expect([at(4001), at(6001)]).toEqual([
        [115, 166],
        [115, 166],
      ]);
  });

  it("common cursor follows the scroll and hides off the nine shown rows", () => {
    expect(step({ cue: cue({ page: "common", index: 5, scroll: 2 }) }).at(7001)).toEqual([115, 132 + 34 * 3]);
    expect(step({ cue: cue({ page: "common", index: 12, scroll: 2 }) }).visible(7001)).toBe(false);
  });

  it("rotation cursor on a game row and on Next, with the rotation frame overrides", () => {
    let s = step({ cue: cue({ page: "rotation", index: 4, scroll: 1 }) });
    expect(s.at(8001)).toEqual([115, 250]);
    expect(frame.node(2050)?.visible).toBe(true);
    s = step({ cue: cue({ page: "rotation", index: 15, scroll: 7 }) });
    expect(s.at(8001)).toEqual([115, 453]);
    step({ cue: cue({ page: "room" }) });
    expect(frame.node(2050)?.visible).toBe(false);
  });

  it("actions menu opens above at slot 6: frame at 370, cursor on the second action at 328", () => {
    const { at, visible } = step({
      cue: cue({ page: "catalog/actions", index: 1, rotationIndex: 8, rotationScroll: 2, actionCount: 2 }),
    });
    expect(at(9001)).toEqual([115, 370]);
    expect(at(10001)).toEqual([115, 328]);
    expect(at(8001)).toEqual([115, 370]);
    // The frame preset for two actions above shows its plate.
    expect(visible(9002)).toBe(true);
  });

  it("option panel at anchor 2 with three options, the second selected", () => {
    const option = { anchor: 2, count: 3, selected: 1, scroll: 0, epoch: NOW, offset: 0 };
    const { at, visible } = step({ cue: cue({ page: "rotation", index: 2 }), option });
    expect(at(18001)).toEqual([115, 210]);
    expect(at(19001)).toEqual([685, 290]);
    expect(visible(19001)).toBe(true);
    expect(step({ option: { ...option, selected: 5, count: 8 } }).visible(19001)).toBe(false);
  });

  it("picker rows follow listMotion; the cursor of a map list at anchor 3 sits at [583, 251]", () => {
    const picker: PickerMotion = {
      selected: 4,
      previous: null,
      direction: 0,
      count: 12,
      anchor: 3,
      marked: 5,
      map: true,
      epoch: NOW,
      offset: 0,
    };
    const { at, visible } = step({ cue: cue({ page: "rotation", index: 3 }), picker });
    expect(at(17001)).toEqual([583, 251]);
    // Slot −1 (k = 0) lies above the band; slot 3 (k = 4) is the selected row, slot 4 (k = 5) the marked one.
    expect(visible(15001)).toBe(false);
    expect(at(15001 + 128 * 4)).toEqual([583, 251]);
    expect(visible(15015 + 128 * 5)).toBe(true);
    expect(visible(15015 + 128 * 4)).toBe(false);
    expect(frame.node(15003 + 128 * 4)?.colors).toEqual(doc.pickerPresets["3c0262"]![0]!.steps[0]!.colors);
    expect(step({ picker: null }).visible(17001)).toBe(false);
  });

  it.each([
    [-1, false],
    [8, false],
    [0, true],
    [16, true],
  ])("illustration %i shown: %s", (illustration, shown) => {
    expect(step({ cue: cue({ page: "catalog/rules", illustration }) }).visible(14001)).toBe(shown);
  });

  it("counts cue time from the epoch on the server clock, never below zero", () => {
    expect(cueTicks(1000, 500, 1000)).toBe(150);
    expect(cueTicks(5000, 0, 1000)).toBe(0);
  });
});
