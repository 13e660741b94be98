// The browser tests' entry: the real page skeleton, chrome, content builders and state model,
// exposed to the test runner instead of the session client.
import { bridge } from "../client/bridge";
import { bindInput, InputMapping } from "../client/input";
import { layoutReport } from "../client/layout-report";
import { createRenderStore } from "../client/render-hooks";
import { createStateModel } from "../client/state";
import { composeIcons, content, setIconSprite } from "../data/builtin-content";
import { drawBitmapText } from "../render/bitmap-text";
import { startPickerFrameLoop } from "../render/catalog";
import { createChrome } from "../render/chrome";
import { contentBuilders, formBuilders } from "../render/content-builders";
import { listMotion } from "../render/list-motion";
import { decodeSceneDocument } from "../render/scene/document";
import { SceneGl } from "../render/scene/gl";
import { createScenePlayer, loadTextures, ScenePlayer, startBackgroundScene } from "../render/scene/player";
import { SCENE_DOCUMENT_GZIP_BASE64 } from "../render/scene/scene-document";
import { measureScene } from "./scene-measure";

const chrome = createChrome(document);
const sent: unknown[] = [];
chrome.setActionSink((action) => sent.push(action));

// The content builders are wired as in the page; tests that register their own fixture builders
// replace them.
chrome.registerBuilders({ ...contentBuilders(), ...formBuilders(document, chrome.send) });
composeIcons(document);
const store = createRenderStore(content.screenForPage);
const model = createStateModel({ screen: chrome, hooks: store, now: () => Date.now() });
startPickerFrameLoop(chrome.app, () => store.values.picker);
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
const apply = (menu: unknown): void =>
  model.apply({ menu, host: { running: true, applied_revision: 1 } }, () => {});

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
  SceneGl, ScenePlayer, createScenePlayer, loadTextures, playerPair,
  document: () => decodeSceneDocument(SCENE_DOCUMENT_GZIP_BASE64),
  measure: async () => measureScene(await playerPair()),
};

// Opened with "?scene-bench" (the WebKitGTK run of the scene benchmark), the harness measures at
// once and hands the result over in its title.
if (location.search === "?scene-bench") {
  scene.measure().then(
    (result) => (document.title = `done ${JSON.stringify(result)}`),
    (error: unknown) => (document.title = `done ${JSON.stringify({ error: String(error) })}`),
  );
}

Object.assign(window, {
  __scene: scene,
  __render: { chrome, drawBitmapText, sent, content, setIconSprite, store, apply, listMotion, layoutReport: () => layoutReport(document, store.values.picker),
    startScene: () => startBackgroundScene(chrome.backdrop, store.values) },
});
