// The page's own screens, composed from the session state's draft: "room", "settings", "tdm"
// and "common", and the history's from the rows the host sends (any other page without a screen of its own shows "settings"), and the text
// editor over them. The main render builds a screen when the page changes and updates it on
// every redraw.
import type { FormBuilders } from "../builders";
import { pageText } from "../../client/page-name";
import type { SendAction, SessionState } from "../../client/types";
import { buildCommon } from "./common";
import { createEditor, type Editor } from "./editor";
import { buildHistoryEntry } from "./history-entry";
import { buildHistoryList } from "./history-list";
import { buildRoom } from "./room";
import type { FormContext, FormScreen, FormServices } from "./screen";
import { buildSettings } from "./settings";
import { buildTdm } from "./tdm";

const SCREENS: Readonly<
  Record<string, (container: HTMLElement, state: SessionState, context: FormContext) => FormScreen>
> = {
  room: buildRoom,
  tdm: buildTdm,
  common: buildCommon,
  history: buildHistoryList,
  "history-entry": buildHistoryEntry,
  "history-restore": buildHistoryEntry,
};

// `send` is the action sink of every other control, also for the on-screen keyboard.
export function createFormBuilders(doc: Document, send: SendAction, services: FormServices): FormBuilders {
  let current: { root: HTMLElement; screen: FormScreen } | null = null;
  let editor: Editor | null = null;

  return {
    buildFormScreen(container, state, rowFactory, rowSend) {
      const page = pageText(state.page);
      const name = Object.hasOwn(SCREENS, page) ? page : "settings";
      const screen = doc.createElement("div");
      screen.className = `form-screen form-${name}`;
      container.append(screen);
      const build = SCREENS[name] ?? buildSettings;
      current = { root: screen, screen: build(screen, state, { ...services, doc, rowFactory, send: rowSend }) };
    },
    updateFormScreen(container, state) {
      if (current !== null && container.contains(current.root)) current.screen.update(state);
    },
    updateEditor(state) {
      if (editor === null) {
        const dialog = doc.getElementById("editor");
        if (!(dialog instanceof HTMLDialogElement)) return;
        editor = createEditor(dialog, send, services.texts.roomLabels);
      }
      editor.update(state);
    },
    commentText() {
      if (current === null || !current.root.isConnected) return null;
      return current.screen.commentText?.() ?? null;
    },
  };
}
