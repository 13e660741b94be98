import { describe, expect, it } from "vitest";
import { type PadLike, PadRepeat, webPadInputs } from "./pads";
import { pad } from "./testing";

// Drives the pad repeat at a fixed poll period and records when each action was sent.
function holdPattern(period: number, until: number, inputsAt: (t: number) => string[], editorOpen = false) {
  const repeat = new PadRepeat();
  const sent: [number, string, boolean][] = [];
  for (let t = 0; t <= until; t += period) {
    repeat.process(inputsAt(t), t, true, editorOpen, (name, repeat) => sent.push([t, name, repeat]));
  }
  return sent;
}

describe("pad repeat", () => {
  it("repeats a held direction at 400 ms and then every 110 ms, at the first poll after each deadline", () => {
    expect(holdPattern(10, 700, () => ["down"])).toEqual([
      [0, "down", false],
      [400, "down", true],
      [510, "down", true],
      [620, "down", true],
    ]);
    expect(holdPattern(35, 700, () => ["down"]).map(([t]) => t)).toEqual([0, 420, 560, 700]);
  });

  it("lets a new press push the next direction repeat back to 400 ms and acts once for held buttons", () => {
    const sent = holdPattern(10, 1_000, (t) => (t >= 450 ? ["down", "confirm"] : ["down"]));
    expect(sent).toEqual([
      [0, "down", false],
      [400, "down", true],
      [450, "confirm", false],
      [850, "down", true],
      [960, "down", true],
    ]);
  });

  it("repeats at most one held direction per poll", () => {
    const sent = holdPattern(10, 520, () => ["up", "left"]);
    expect(sent).toEqual([
      [0, "up", false],
      [0, "left", false],
      [400, "up", true],
      [510, "up", true],
    ]);
  });

  it.each([
    ["erase_back", false, ["details"]],
    ["erase_back", true, ["erase_back"]],
    ["space", false, []],
    ["shift", false, []],
    ["finish", false, []],
    ["finish", true, ["finish"]],
    ["turbo", false, ["turbo"]],
  ])("%s with the editor %s sends %j", (input, editorOpen, names) => {
    expect(holdPattern(10, 30, () => [input], editorOpen).map(([, name]) => name)).toEqual(names);
  });

  it("takes inputs held while unfocused into the held set without acting", () => {
    const repeat = new PadRepeat();
    const sent: [string, boolean][] = [];
    const record = (name: string, again: boolean) => sent.push([name, again]);
    repeat.process(["confirm", "down"], 0, false, false, record);
    repeat.process(["confirm", "down"], 100, true, false, record);
    repeat.process(["confirm", "down"], 150, true, false, record);
    // The held direction goes on repeating; the held button never acts.
    expect(sent).toEqual([["down", true]]);
  });
});

describe("web pads", () => {
  it.each<[string, PadLike[], boolean, string[]]>([
    ["standard face buttons", [pad("standard", [0, 1, 2])], false, ["confirm", "back", "erase_back"]],
    ["other face buttons", [pad("", [0, 1, 2])], false, ["confirm", "back", "erase_back"]],
    ["other confirm is button 1", [pad("", [1])], false, ["confirm"]],
    ["other back is button 2", [pad("", [2])], false, ["back"]],
    ["d-pad and shoulders", [pad("standard", [12, 15, 4, 5])], false, ["up", "right", "previous-tab", "next-tab"]],
    ["stick past the threshold", [pad("standard", [], [-0.61, 0.7])], false, ["down", "left"]],
    ["stick at the threshold", [pad("standard", [], [0.6, -0.6])], false, []],
    ["editor buttons closed", [pad("standard", [3, 8, 9])], false, []],
    ["editor buttons open", [pad("standard", [3, 8, 9])], true, ["space", "shift", "finish"]],
    ["union in table order", [pad("standard", [5]), pad("", [1, 13])], false, ["down", "confirm", "next-tab"]],
    ["disconnected pad", [{ ...pad("standard", [0]), connected: false }], false, []],
  ])("%s", (_name, pads, editorOpen, inputs) => {
    expect(webPadInputs([null, ...pads], editorOpen)).toEqual(inputs);
  });
});
