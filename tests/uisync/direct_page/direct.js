// A test page, pushed to the console as a UI release: it drives the direct SSH commands against
// the server that target.js names (window.directTarget: host, port, key_path and a fingerprint
// that is not the server's) and shows the outcome as the document title, "direct " followed by
// JSON; over the direct link it also records that outcome on that server's gui-session. The
// page's inline script must not have run: the console serves releases with its content policy.
// The console's own host is "localhost", so the page reaches the server at 127.0.0.1.
"use strict";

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
  const resumed = await settle(invoke("resume"));
  const probe = await settle(invoke("probe", { host: target.host, port: target.port }));
  const wrong = await settle(
    invoke("connect", { endpoint: endpoint("kollum", target.wrong_fingerprint) }),
  );
  const right = await settle(invoke("connect", { endpoint: endpoint("yrn", probe.value ?? "") }));
  const session = await settle(invoke("request", { value: { op: "session" } }));
  const result = {
    inline_script: window.inlineScriptRan === true ? "ran" : "blocked",
    resume: resumed.error ?? "ok",
    probe: probe.value ?? probe.error,
    wrong: wrong.error ?? "connected",
    right: right.error ?? right.value?.page ?? null,
    session: session.error ?? session.value?.menu?.page ?? null,
  };
  const recorded = await settle(
    // The host keeps only a report's documented members: the outcome goes as its layout.
    invoke("request", { value: { op: "ui_ready", instance: "direct-page", layout: result } }),
  );
  result.recorded = recorded.error ?? "ok";
  document.title = "direct " + JSON.stringify(result);
  document.getElementById("status").textContent = document.title;
}

window.addEventListener("DOMContentLoaded", () => void check());
