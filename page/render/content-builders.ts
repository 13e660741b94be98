// The builders of the screens that the built-in content describes: its catalog pages with their
// overlays, the rotation table that lies under the pickers, and the page's own form screens with
// their built-in texts and icons.
import { createFormBuilders } from "./forms/form-screens";
import type { SendAction } from "../client/types";
import { content, setIconSprite } from "../data/builtin-content";
import { drawBitmapText } from "./bitmap-text";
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

// The page's own form screens and the text editor, with the built-in texts and icons. `send` is
// the sink of every other control.
export function formBuilders(doc: Document, send: SendAction): Pick<Builders, "forms"> {
  return { forms: createFormBuilders(doc, send, { texts: content.pageTexts, setIconSprite, drawBitmapText }) };
}
