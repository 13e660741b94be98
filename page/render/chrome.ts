// The game screen's frame: scaling, clock, titles, notice line, transfer bar, edge marks, the
// menu-row factory and the main render. The skeleton itself is page/index.html.
import type { Screen } from "../client/screen";
import type { Action, SendAction, SessionState } from "../client/types";
import { textSettings } from "../data/page-texts";
import { setKeyHint } from "./key-hints";
import { drawBitmapText, requestAtlas } from "./bitmap-text";
import type { Builders } from "./builders";
import { clockText } from "./clock";
import { drawEdgeMarks } from "./edge-marks";
import { SCREEN_HEIGHT_PX, SCREEN_WIDTH_PX, setGeometryProperties } from "./geometry";
import { createMainRender } from "./main-render";
import { createMenuRowFactory, type MenuRowFactory } from "./menu-row";

const CLOCK_PERIOD_MS = 100;
const WINDOW_TITLE_PREFIX = "Vantelo · ";
const LABEL_FONT = "000036";
const LABEL_SPACING = -2;
// The fixed labels lie on the scene's dark plates: drawn black, as the game drew them on its
// light ones, they could not be read. They take the rotation heading's colour instead.
const LABEL_TINT = "#9bb6b6";

// The payload of the native "update-progress" event.
export interface TransferProgress {
  phase?: string;
  received?: number | null;
  total?: number | null;
}

export interface Chrome extends Screen {
  readonly app: HTMLElement;
  readonly backdrop: HTMLElement;
  readonly menu: HTMLElement;
  readonly rowFactory: MenuRowFactory;
  // Sends through the action sink; dropped until the sink is set.
  readonly send: SendAction;
  // Settles once the edge marks are drawn or have failed (the failure is only logged).
  readonly started: Promise<void>;
  // Where the chrome's buttons and the menu rows send their actions; dropped until it is set.
  setActionSink(send: SendAction): void;
  // The current state's epoch and the host's clock offset, both in milliseconds.
  setServerClock(epochMs: number, offsetMs: number): void;
  setTransfer(progress: TransferProgress): void;
}

function required<T extends Element>(doc: Document, selector: string, type: { new (): T }): T {
  const element = doc.querySelector(selector);
  if (!(element instanceof type)) throw new Error(`The page has no ${selector}.`);
  return element;
}

// Scales the 1280 × 720 screen as one to the largest size that fits the viewport, centred.
function fitScreen(viewport: HTMLElement, screen: HTMLElement): void {
  const scale = Math.min(viewport.clientWidth / SCREEN_WIDTH_PX, viewport.clientHeight / SCREEN_HEIGHT_PX);
  screen.style.transform = `translate(-50%, -50%) scale(${scale})`;
}

// The number of distinct line positions of an element's rendered text, at least 1.
function renderedLineCount(element: Element): number {
  const range = element.ownerDocument.createRange();
  range.selectNodeContents(element);
  const tops = new Set<number>();
  for (const rect of range.getClientRects()) {
    if (rect.width > 0 || rect.height > 0) tops.add(Math.round(rect.top));
  }
  return Math.max(1, tops.size);
}

// `makeBuilders` makes the screen builders the main render dispatches to, given the chrome's
// action sender for the controls they build.
export function createChrome(doc: Document, makeBuilders: (send: SendAction) => Builders): Chrome {
  const view = doc.defaultView;
  if (view === null) throw new Error("The page has no window.");
  const viewport = required(doc, "#viewport", view.HTMLElement);
  const gameScreen = required(doc, "#game-screen", view.HTMLElement);
  const app = required(doc, "#app", view.HTMLElement);
  const backdrop = required(doc, "#app > .backdrop", view.HTMLElement);
  const clock = required(doc, "#clock", view.HTMLElement);
  const menu = required(doc, "#menu", view.HTMLElement);
  const title = required(doc, "#title", view.HTMLElement);
  const transfer = required(doc, "#transfer", view.HTMLElement);
  const transferLabel = required(doc, "#transfer-label", view.HTMLElement);
  const transferProgress = required(doc, "#transfer-progress", view.HTMLProgressElement);
  const moreDetails = required(doc, "#more-details", view.HTMLButtonElement);
  const tipsClose = required(doc, "#tips-close", view.HTMLButtonElement);

  setGeometryProperties(doc.documentElement);
  setKeyHint(moreDetails, "details");
  setKeyHint(tipsClose, "back");

  let sink: SendAction | null = null;
  const send = (action: Action): void => sink?.(action);
  const rowFactory = createMenuRowFactory(doc, send);
  const builders = makeBuilders(send);
  const mainRender = createMainRender(
    {
      app,
      menu,
      title,
      description: required(doc, "#description", view.HTMLElement),
      moreDetails,
      moreDetailsText: required(doc, "#more-details > .more-details-text", view.HTMLElement),
      helpShade: required(doc, "#help-shade", view.HTMLElement),
      tips: required(doc, "#tips", view.HTMLDialogElement),
      tipsTitle: required(doc, "#tips-title", view.HTMLElement),
      tipsBody: required(doc, "#tips-body", view.HTMLElement),
    },
    builders,
    rowFactory,
    send,
  );

  // The atlas is requested once, now, so that the first lettering does not wait for it.
  void requestAtlas();
  const started = drawEdgeMarks(app).catch((error: unknown) => console.error(error));
  // The title shows its initial text until the first session state names the screen.
  void drawBitmapText(title, title.textContent ?? "");
  for (const [selector, text] of [
    [".rail-label", "FREE BATTLE LOBBY"],
    [".session-name", "yrn"],
    [".session-lobby", "Global"],
  ] as const) {
    void drawBitmapText(
      required(doc, `#app > ${selector}`, view.HTMLElement),
      text,
      LABEL_FONT,
      LABEL_SPACING,
      LABEL_TINT,
    );
  }

  const notice = doc.createElement("div");
  notice.id = "notice";
  notice.setAttribute("role", "status");
  notice.hidden = true;
  doc.body.append(notice);

  app.style.setProperty("--text-idle", `${textSettings.base * textSettings.idleScale}px`);
  app.style.setProperty("--text-selected", `${textSettings.base * textSettings.selectedScale}px`);

  moreDetails.addEventListener("click", () => send({ action: "details" }));
  tipsClose.addEventListener("click", () => send({ action: "back" }));

  let epochMs = 0;
  let offsetMs = 0;
  const drawClock = (): void => {
    void drawBitmapText(clock, clockText(Date.now() + offsetMs, epochMs), "5afae4", -1);
  };
  drawClock();
  view.setInterval(drawClock, CLOCK_PERIOD_MS);

  new view.ResizeObserver(() => fitScreen(viewport, gameScreen)).observe(viewport);
  fitScreen(viewport, gameScreen);

  return {
    app,
    backdrop,
    menu,
    rowFactory,
    send,
    started,
    setActionSink(next) {
      sink = next;
    },
    setServerClock(epoch, offset) {
      epochMs = epoch;
      offsetMs = offset;
      drawClock();
    },
    setTransfer(progress) {
      transfer.hidden = progress.phase !== "downloading";
      const received = progress.received ?? 0;
      if (typeof progress.total === "number" && progress.total !== 0) {
        transferProgress.max = progress.total;
        transferProgress.value = received;
      } else {
        transferProgress.removeAttribute("value");
      }
      transferLabel.textContent = `Downloading update · ${Math.round(received / 1024)} KiB`;
    },
    // Each poll sets these three again with mostly the same values: only a change touches the
    // document, so an idle page queues no mutation, style recalculation or layout.
    setApplicationInert(inert) {
      if (app.inert !== inert) app.inert = inert;
    },
    setNotice(text) {
      const shown = text ?? "";
      if (notice.textContent !== shown) notice.textContent = shown;
      if (notice.hidden !== !shown) notice.hidden = !shown;
    },
    setWindowTitle(text) {
      const title = WINDOW_TITLE_PREFIX + text;
      if (doc.title !== title) doc.title = title;
    },
    mainRender(state: SessionState) {
      mainRender(state);
    },
    commentLineCount() {
      const comment = builders.forms.commentText();
      return comment === null ? 1 : renderedLineCount(comment);
    },
  };
}
