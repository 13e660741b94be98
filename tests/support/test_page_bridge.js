// What the test pages pushed as UI releases share: the console's bridge, and an outcome of a
// promise as {value} or {error} (the native side rejects with its plain text).
"use strict";

function invoke(cmd, args = {}) {
  const bridge = window.webkit.messageHandlers.bridge;
  return bridge.postMessage(JSON.stringify({ cmd, args })).then((reply) => JSON.parse(reply));
}

function settle(promise) {
  return promise.then(
    (value) => ({ value }),
    (error) => ({ error: error instanceof Error ? error.message : String(error) }),
  );
}
