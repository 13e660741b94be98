// The builders of the screens that the built-in content describes: its catalog pages with their
// overlays, the rotation table that lies under the pickers, and the page's own form screens and
// text editor with their built-in texts and icons. `send` is the sink of every other control.
import type { SendAction } from "../client/types";
import { content, setIconSprite } from "../data/builtin-content";
import { drawBitmapText } from "./bitmap-text";
import type { Builders } from "./builders";
import { createCatalog } from "./catalog";
import { createFormBuilders } from "./forms/form-screens";
import { createRotationTable } from "./rotation";

export function contentBuilders(doc: Document, send: SendAction): Builders {
  const { screenForPage, mapById } = content;
  return {
    content: { screenForPage },
    catalog: createCatalog({ screenForPage, mapById, setIconSprite }),
    rotation: createRotationTable(content),
    forms: createFormBuilders(doc, send, { texts: content.pageTexts, setIconSprite, drawBitmapText }),
  };
}
