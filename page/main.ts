// Entry point of the page: builds the chrome and the state model, the session client over them,
// and the input mapping that sends through the client; then starts the client.
import { createAlertWatch } from "./client/alerts";
import { Attention, bindAttention } from "./client/attention";
import { bridge } from "./client/bridge";
import { InputMapping } from "./client/input";
import { bindInput } from "./client/input-binding";
import { layoutReport } from "./client/layout-report";
import { createRenderStore, type RenderHooks } from "./client/render-hooks";
import { createSessionClient } from "./client/session";
import { createStateModel } from "./client/state";
import { composeIcons, screenForPage } from "./data/builtin-content";
import { startPickerFrameLoop } from "./render/catalog";
import { createChrome, type TransferProgress } from "./render/chrome";
import { contentBuilders } from "./render/content-builders";
import { listenCpuShare } from "./client/cpu-share";
import { SceneLoop, sceneModeFrom, scenePaintFrom, windowLoopDeps } from "./render/scene/pacing";
import { startBackgroundScene } from "./render/scene/player";

// One content lookup serves the main render, the state model and the wheel.
const chrome = createChrome(document, (send) => contentBuilders(document, send));
composeIcons(document);

// Who is watching and how much the page may move; the background scene is paced by it, or not
// started at all with `?scene=off`.
const attention = new Attention(() => performance.now());
bindAttention(document, attention);
const sceneMode = sceneModeFrom(location.search);
const scenePaint = scenePaintFrom(location.search);
const sceneLoop = sceneMode === "off" ? null : new SceneLoop(windowLoopDeps(window), sceneMode, attention, scenePaint);

const store = createRenderStore(screenForPage, Date.now(), {
  sceneChanged: () => sceneLoop?.stateChanged(),
  pickerSet: () => wakePicker(),
});
const wakePicker = startPickerFrameLoop(
  chrome.app,
  () => store.values.picker,
  Date.now,
  () => attention.reducedMotion,
);
attention.subscribe(wakePicker);
// The clock's separator blinks in phase with the state's epoch, on host time like the scene.
const hooks: RenderHooks = {
  ...store,
  setSceneClock(epoch, offset) {
    store.setSceneClock(epoch, offset);
    chrome.setServerClock(epoch, offset);
  },
};
// A background that cannot start leaves the backdrop black; the page works on without it.
if (sceneLoop !== null) {
  startBackgroundScene(chrome.backdrop, store.values, sceneLoop, scenePaint.resolution).catch((error: unknown) =>
    console.error(error),
  );
  if (bridge.present()) listenCpuShare(bridge, (share) => sceneLoop.cpuShareReported(share));
}
const model = createStateModel({ screen: chrome, hooks, now: () => Date.now() });

// The style sheet shows the keyboard's keys in the key hints while the input mode is "keyboard".
function showInputMode(mode: string): void {
  document.documentElement.dataset.inputMode = mode;
}
showInputMode("keyboard");

// The desktop notifications: the page names what happened, the native side words it.
const alerts = createAlertWatch({
  ask: (kind) => void bridge.invoke("notify", { kind }).catch(() => {}),
  now: () => Date.now(),
  setTimeout: (run, ms) => window.setTimeout(run, ms),
});

const client = createSessionClient({
  bridge,
  screen: chrome,
  model,
  now: () => Date.now(),
  setTimeout: (run, ms) => window.setTimeout(run, ms),
  reload: () => location.reload(),
  randomUUID: () => crypto.randomUUID(),
  inputMode: () => input.mode,
  windowSize: () => ({ width: window.innerWidth, height: window.innerHeight }),
  layoutReport: () => layoutReport(document, store.values.picker),
  alerts,
  actions: {
    sent() {
      attention.input();
      sceneLoop?.actionStarted();
    },
    settled() {
      sceneLoop?.actionSettled();
    },
  },
});

// Keys, pads, the wheel and every control of the chrome send their actions through the client.
const input = new InputMapping({
  send: client.send,
  state: () => model.state,
  screenForPage,
  bridge,
  monotonic: () => performance.now(),
  setTimeout: (run, ms) => window.setTimeout(run, ms),
  documentFocused: () => document.hasFocus(),
  documentHidden: () => document.hidden,
  gamepads: () => (typeof navigator.getGamepads === "function" ? navigator.getGamepads() : []),
  warn: (message, error) => console.warn(message, error),
  modeChanged: showInputMode,
});
chrome.setActionSink(client.send);
bindInput(document, input);
input.startPadPoll();

if (bridge.present()) {
  bridge.listen("update-progress", (payload) => chrome.setTransfer((payload ?? {}) as TransferProgress));
}

void client.start();
