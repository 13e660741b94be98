// A test page, pushed to the console as a UI release: it drives the direct SSH commands against
// the server that target.js names (window.directTarget: host, port, key_path and a fingerprint
// that is not the server's) and shows the outcome as the document title, "direct " followed by
// JSON; over the direct link it also records that outcome on that server's gui-session. The
// page's inline script must not have run: the console serves releases with its content policy.
"use strict";

function invoke(cmd, args = {}) {
  const bridge = window.webkit.messageHandlers.bridge;
  return bridge.postMessage(JSON.stringify({ cmd, args })).then((reply) => JSON.parse(reply));
}

// {value} or {error}: the native side rejects with its plain text.
function outcome(promise) {
  return promise.then(
    (value) => ({ value }),
    (error) => ({ error: error instanceof Error ? error.message : String(error) }),
  );
}

async function check() {
  const target = window.directTarget;
  const endpoint = (username, fingerprint) => ({
    host: target.host,
    port: target.port,
    username,
    fingerprint,
    password: "",
    key_path: target.key_path,
  });
  // Confirms this release, so that it is not rolled back while the checks run.
  const resumed = await outcome(invoke("resume"));
  const probe = await outcome(invoke("probe", { host: target.host, port: target.port }));
  const wrong = await outcome(
    invoke("connect", { endpoint: endpoint("kollum", target.wrong_fingerprint) }),
  );
  const right = await outcome(invoke("connect", { endpoint: endpoint("yrn", probe.value ?? "") }));
  const session = await outcome(invoke("request", { value: { op: "session" } }));
  const result = {
    inline_script: window.inlineScriptRan === true ? "ran" : "blocked",
    resume: resumed.error ?? "ok",
    probe: probe.value ?? probe.error,
    wrong: wrong.error ?? "connected",
    right: right.error ?? right.value?.page ?? null,
    session: session.error ?? session.value?.menu?.page ?? null,
  };
  const recorded = await outcome(
    // The host keeps only a report's documented members: the outcome goes as its layout.
    invoke("request", { value: { op: "ui_ready", instance: "direct-page", layout: result } }),
  );
  result.recorded = recorded.error ?? "ok";
  document.title = "direct " + JSON.stringify(result);
  document.getElementById("status").textContent = document.title;
}

window.addEventListener("DOMContentLoaded", () => void check());
