import { describe, expect, it } from "vitest";
import { hostPage, pageText } from "./page-name";

describe("page names from the host", () => {
  it.each([
    // [name as sent, what it narrows to]
    ["room", "room"],
    ["history-restore", "history-restore"],
    ["catalog/actions", "catalog/actions"],
    ["catalog/weapons-0", "catalog/weapons-0"],
    ["lobby-chat", { unknown: "lobby-chat" }],
    ["catalog/lobby-chat", { unknown: "catalog/lobby-chat" }],
    ["catalog/", { unknown: "catalog/" }],
    ["actions", { unknown: "actions" }],
    ["Room", { unknown: "Room" }],
    ["toString", { unknown: "toString" }],
    ["catalog/toString", { unknown: "catalog/toString" }],
    ["", { unknown: "" }],
  ])("%j is %j, and reads back as sent", (name, page) => {
    expect(hostPage(name)).toEqual(page);
    expect(pageText(hostPage(name))).toBe(name);
  });
});
