// The session state that every page test starts from, for the browser tests (the unit tests
// import the same JSON through client/testing.ts); `fields` override.
import { readFileSync } from "node:fs";

const base = JSON.parse(readFileSync(new URL("./session-state.json", import.meta.url), "utf8"));

export const sessionState = (fields = {}) => ({ ...structuredClone(base), ...fields });
