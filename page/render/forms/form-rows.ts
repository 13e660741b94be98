// The rows of the page's own forms by their roles, as the content orders them
// (content/forms.json `room`, `settings` and `tdm`): a row's index is its role's place, the
// same index the host selects by.
import { forms } from "../../data/builtin-content";
import type { Draft } from "../../client/types";

function rowsByRole<Role extends string>(
  rows: readonly string[],
  roles: readonly Role[],
): Readonly<Record<Role, number>> {
  const found = {} as Record<Role, number>;
  for (const role of roles) {
    const index = rows.indexOf(role);
    if (index < 0) throw new Error(`The content's form has no "${role}" row.`);
    found[role] = index;
  }
  return found;
}

export const ROOM_ROW = rowsByRole(forms.room.rows, ["name", "password", "condition", "comment", "rotation"]);
export const SETTINGS_ROW = rowsByRole(forms.settings.rows, ["common", "tdm", "apply"]);
export const TDM_ROW = rowsByRole(forms.tdm.rows, ["common", "apply"]);

export type TdmMember = keyof NonNullable<Draft["tdm"]>;
const TDM_VALUE_PREFIX = "tdm.";
// The draft's Team Deathmatch members that the form's first rows show, one per field of its rule.
export const TDM_MEMBERS: readonly TdmMember[] = forms.tdm.rows
  .filter((role) => role.startsWith(TDM_VALUE_PREFIX))
  .map((role) => role.slice(TDM_VALUE_PREFIX.length) as TdmMember);
