// The builders of the screens that the built-in content describes: its catalog pages with their
// overlays, and the rotation table that lies under the pickers.
import { content, setIconSprite } from "../data/builtin-content";
import type { Builders } from "./builders";
import { createCatalog } from "./catalog";
import { createRotationTable } from "./rotation";

export function contentBuilders(): Pick<Builders, "content" | "catalog" | "rotation"> {
  const { screenForPage, mapById } = content;
  return {
    content: { screenForPage },
    catalog: createCatalog({ screenForPage, mapById, setIconSprite }),
    rotation: createRotationTable(content),
  };
}
