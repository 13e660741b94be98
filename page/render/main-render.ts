// The main render: turns a changed session state into the screen. The chrome around the menu is
// updated in place; the menu area is rebuilt only when the page changes, by the builder of that
// kind of page.
import { pageText } from "../client/page-name";
import type { HostPage, SendAction, SessionState } from "../client/types";
import { drawBitmapText } from "./bitmap-text";
import type { Builders, ScreenRecord } from "./builders";
import { catalogDescription, chromeView, rotationDescription } from "./chrome-view";
import type { MenuRowFactory } from "./menu-row";

export interface MainRenderElements {
  app: HTMLElement;
  menu: HTMLElement;
  title: HTMLElement;
  description: HTMLElement;
  moreDetails: HTMLButtonElement;
  moreDetailsText: HTMLElement;
  helpShade: HTMLElement;
  tips: HTMLDialogElement;
  tipsTitle: HTMLElement;
  tipsBody: HTMLElement;
}

const ROTATION_PAGES: ReadonlySet<HostPage> = new Set(["rotation", "catalog/actions"]);

export function createMainRender(
  elements: MainRenderElements,
  builders: Builders,
  rowFactory: MenuRowFactory,
  send: SendAction,
): (state: SessionState) => void {
  const { app, menu } = elements;
  let builtFor: string | null = null;
  let pickerTable: HTMLElement | null = null;

  // The page counts as built only once its builder has finished: a builder that throws leaves
  // it unbuilt, so the next render of the same page builds it again.
  function build(state: SessionState, screen: ScreenRecord | null, withPickerTable: boolean): void {
    menu.replaceChildren();
    builtFor = null;
    pickerTable = null;
    if (ROTATION_PAGES.has(state.page)) {
      builders.rotation.buildRotationTable(menu, rowFactory, state.page === "catalog/actions");
    } else if (screen !== null) {
      if (withPickerTable) {
        pickerTable = menu.ownerDocument.createElement("div");
        pickerTable.className = "picker-table";
        pickerTable.inert = true;
        menu.append(pickerTable);
        builders.rotation.buildRotationTable(pickerTable, rowFactory, false);
      }
      builders.catalog.buildCatalogPage(
        screen,
        menu,
        rowFactory,
        (name) => send({ action: name }),
        state.underlay ?? null,
      );
    } else {
      builders.forms.buildFormScreen(menu, state, rowFactory, send);
    }
    builtFor = pageText(state.page);
  }

  function placeCatalog(state: SessionState, screen: ScreenRecord): void {
    const catalog = builders.catalog;
    const mask = state.draft?.common?.weapon_mask ?? null;
    catalog.placeCatalogRows(
      screen,
      menu,
      state.scroll,
      state.selected,
      mask,
      state.weapon_editable ?? false,
      state.choices ?? null,
      state.rotation_frame ?? null,
    );
    const underlay = state.underlay;
    if (screen.layout !== "weapon-info" || !underlay) return;
    const background = menu.querySelector<HTMLElement>(".weapon-info-background");
    const underScreen = builders.content.screenForPage(underlay.page);
    if (background !== null && underScreen !== null) {
      catalog.placeCatalogRows(underScreen, background, underlay.scroll, underlay.selected, mask, false);
    }
  }

  return (state) => {
    const page = pageText(state.page);
    const screen = builders.content.screenForPage(page);
    const view = chromeView(state, screen);
    const rotationPage = ROTATION_PAGES.has(state.page);
    const withPickerTable = screen !== null && (view.picker || view.layout === "map-options");

    app.dataset.selection = String(state.selected);
    app.dataset.page = page;
    app.dataset.layout = view.layout;
    app.dataset.rotationPicker = String(view.picker);

    menu.inert = view.menuInert;
    elements.moreDetails.hidden = !view.moreDetailsVisible;
    elements.moreDetailsText.textContent = view.moreDetailsText;
    elements.moreDetails.inert = view.moreDetailsInert;

    elements.helpShade.hidden = view.tips === null;
    elements.tips.open = view.tips !== null;
    if (view.tips !== null) {
      void drawBitmapText(elements.tipsTitle, "TIPS");
      elements.tipsBody.textContent = view.tips;
    }
    void drawBitmapText(elements.title, view.title);

    if (builtFor !== page) build(state, screen, withPickerTable);
    if (screen !== null) placeCatalog(state, screen);
    if (!rotationPage && screen === null) builders.forms.updateFormScreen(menu, state);

    let description = "";
    for (const row of menu.querySelectorAll<HTMLElement>(".menu-row")) {
      const highlighted = Number(row.dataset.index) === view.highlighted;
      row.classList.toggle("selected", highlighted);
      row.setAttribute("aria-current", String(highlighted));
      if (highlighted && row.dataset.description !== undefined) description = row.dataset.description;
    }
    if (screen !== null) description = catalogDescription(state, screen);

    if (rotationPage) {
      const underlay = state.underlay;
      if (state.page === "rotation") {
        builders.rotation.updateRotationTable(menu, state.rotation, state.selected, state.scroll, null);
      } else {
        const owner = underlay?.selected ?? 0;
        builders.rotation.updateRotationTable(menu, state.rotation, owner, underlay?.scroll ?? 0, {
          owner,
          selected: state.selected,
          choices: state.choices ?? [],
        });
      }
      description = rotationDescription(state, builders.content.screenForPage("catalog/actions"));
    }
    elements.description.textContent = description;

    const frame = state.rotation_frame;
    if (withPickerTable && screen !== null && pickerTable !== null && frame) {
      builders.rotation.updateRotationTable(pickerTable, state.rotation, frame.selected, frame.scroll, null);
      builders.rotation.dimRotationTable(pickerTable, screen, frame, view.picker);
    }
    builders.forms.updateEditor(state);
  };
}
