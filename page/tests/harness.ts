// The browser tests' entry: the real page skeleton, chrome, content builders and state model,
// exposed to the test runner instead of the session client.
import { Attention } from "../client/attention";
import { bridge } from "../client/bridge";
import { InputMapping } from "../client/input";
import { bindInput } from "../client/input-binding";
import { layoutReport } from "../client/layout-report";
import { createRenderStore } from "../client/render-hooks";
import { createStateModel } from "../client/state";
import { composeIcons, content, setIconSprite } from "../data/builtin-content";
import type { Builders } from "../render/builders";
import { drawBitmapText } from "../render/bitmap-text";
import { startPickerFrameLoop } from "../render/catalog";
import { createChrome } from "../render/chrome";
import { contentBuilders } from "../render/content-builders";
import { listMotion } from "../render/list-motion";
import { decodeSceneDocument } from "../render/scene/document";
import { SceneGl } from "../render/scene/gl";
import { SceneLoop, SOFTWARE_PAINT, windowLoopDeps } from "../render/scene/pacing";
import { createScenePlayer, loadTextures, ScenePlayer, startBackgroundScene } from "../render/scene/player";
import { SCENE_DOCUMENT_GZIP_BASE64 } from "../render/scene/scene-document";
import { BLEND, FLAG, NODE_TYPE, OP } from "../render/scene/scene-format";
import { CONSOLE_ROUNDS, FULL_ROUNDS, type MeasureRounds, measureScene, SMOKE_ROUNDS } from "./scene-measure";

// The chrome is built with the content builders as in the page. A test that needs builders of
// its own sets `window.__fixtureBuilders` in an init script, before this module runs; the
// builders it names take the place of the content's.
declare global {
  interface Window {
    __fixtureBuilders?: Partial<Builders>;
  }
}
const chrome = createChrome(document, (send) => ({ ...contentBuilders(document, send), ...window.__fixtureBuilders }));
const sent: unknown[] = [];
chrome.setActionSink((action) => sent.push(action));
composeIcons(document);
// The scene, once a test starts it, is paced as in the page, for a window that is watched.
let sceneLoop: SceneLoop | null = null;
const store = createRenderStore(content.screenForPage, Date.now(), {
  sceneChanged: () => sceneLoop?.stateChanged(),
  pickerSet: () => wakePicker(),
});
const model = createStateModel({ screen: chrome, hooks: store, now: () => Date.now() });
const reducedMotion = window.matchMedia("(prefers-reduced-motion: reduce)");
const wakePicker = startPickerFrameLoop(
  chrome.app,
  () => store.values.picker,
  Date.now,
  () => reducedMotion.matches,
);
// `resolution`: the canvas's pixels per game-screen pixel, as the page chooses from its address.
const startScene = (resolution = 1) => {
  sceneLoop = new SceneLoop(windowLoopDeps(window), "auto", new Attention(() => performance.now()));
  return startBackgroundScene(chrome.backdrop, store.values, sceneLoop, resolution);
};
// Keys, the edit field and the editor's legend map to actions as in the page; no pad poll.
bindInput(
  document,
  new InputMapping({
    send: (action) => sent.push(action),
    state: () => model.state,
    screenForPage: content.screenForPage,
    bridge,
    monotonic: () => performance.now(),
    setTimeout: (run, ms) => window.setTimeout(run, ms),
    documentFocused: () => document.hasFocus(),
    documentHidden: () => document.hidden,
    gamepads: () => [],
    warn: (message, error) => console.warn(message, error),
  }),
);

// Applies a session state as the session client would, with a running host.
const apply = (menu: unknown): void => {
  model.apply({ menu, host: { running: true, applied_revision: 1 } }, () => {});
};

// Two players of the built-in scene on screen-sized canvases of their own: one drawing each quad
// on its own, one batched.
async function playerPair() {
  const make = async (batched: boolean) => {
    const canvas = document.createElement("canvas");
    canvas.width = 1280;
    canvas.height = 720;
    return { player: await createScenePlayer(canvas, batched), gl: canvas.getContext("webgl")! };
  };
  return { naive: await make(false), batched: await make(true) };
}

// The scene's parts, for pixel tests and benchmarks that draw frames themselves.
const scene = {
  SceneGl,
  ScenePlayer,
  createScenePlayer,
  loadTextures,
  playerPair,
  // The format's codes, for fixture documents.
  format: { BLEND, FLAG, NODE_TYPE, OP },
  SMOKE_ROUNDS,
  softwarePaint: SOFTWARE_PAINT,
  document: () => decodeSceneDocument(SCENE_DOCUMENT_GZIP_BASE64),
  measure: async (rounds?: MeasureRounds) => measureScene(await playerPair(), rounds),
};

// The WebKitGTK runs of the scene benchmark: opened with "?scene-bench" (or "?scene-bench-smoke"
// for a few frames) in the bare window, or pushed to the real console as a UI release, where it
// first confirms itself so that the release is kept, the harness measures at once and hands the
// result over in its title (the console shows it as the window's title).
async function measureForTitle(rounds: MeasureRounds): Promise<void> {
  try {
    if (bridge.present()) await bridge.invoke("resume");
    document.title = `done ${JSON.stringify(await scene.measure(rounds))}`;
  } catch (error) {
    document.title = `done ${JSON.stringify({ error: String(error) })}`;
  }
}
if (bridge.present()) void measureForTitle(CONSOLE_ROUNDS);
else if (location.search === "?scene-bench") void measureForTitle(FULL_ROUNDS);
else if (location.search === "?scene-bench-smoke") void measureForTitle(SMOKE_ROUNDS);

Object.assign(window, {
  __scene: scene,
  __render: {
    chrome,
    drawBitmapText,
    sent,
    content,
    setIconSprite,
    store,
    apply,
    listMotion,
    layoutReport: () => layoutReport(document, store.values.picker),
    startScene,
  },
});
