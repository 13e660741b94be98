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

Object.assign(window, {
  __render: { chrome, drawBitmapText, sent, content, setIconSprite, store, apply, listMotion, layoutReport: () => layoutReport(document, store.values.picker) },
});
