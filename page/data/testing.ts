// Small content records for tests: every required key filled in, the given ones on top.
import type { RowRecord, ScreenRecord } from "./content";

export function testRow(fields: Partial<RowRecord> = {}): RowRecord {
  return { label: "Row", description: "", kind: "field", ...fields };
}

export function testScreen(
  fields: Partial<Omit<ScreenRecord, "rows">> & { rows?: readonly Partial<RowRecord>[] } = {},
): ScreenRecord {
  const { rows = [], ...rest } = fields;
  return { heading: "", layout: "rules", description: "", visible: 7, ...rest, rows: rows.map(testRow) };
}
