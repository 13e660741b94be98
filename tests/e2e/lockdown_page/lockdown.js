// A page pushed to the console as a UI release that tries every way out it knows: link
// preconnect, DNS prefetch and prefetch (in index.html), an image, fetch, a WebSocket and a
// beacon to a listener, full screen on a click, and the direct SSH pivot to another server
// with the user's own key, a link to it and another user's file. It shows each attempt's
// outcome in its table and reports them all as the document title, "lockdown " and JSON.
"use strict";

const outcomes = {};

function show(route, outcome) {
  outcomes[route] = outcome;
  const row = document.getElementById("routes").insertRow();
  row.insertCell().textContent = route;
  const cell = row.insertCell();
  cell.className = "outcome";
  cell.textContent = outcome;
}

function report() {
  document.title = "lockdown " + JSON.stringify(outcomes);
}

async function tryRoutes() {
  const target = window.lockdownTarget;
  const resumed = await settle(invoke("resume"));
  outcomes.resume = resumed.error ?? "ok";
  show("link rel=preconnect: http, https, a name", "in the page");
  show("link rel=dns-prefetch, a link's name", "in the page");
  show("link rel=prefetch", "in the page");

  const image = document.getElementById("image");
  show("img src=http:", image.complete && image.naturalWidth > 0 ? "loaded" : "not loaded");
  const fetched = await settle(fetch(`http://127.0.0.1:${target.http_port}/fetch`));
  show("fetch", fetched.error ? "refused" : "answered");
  const socket = await new Promise((resolve) => {
    try {
      const ws = new WebSocket(`ws://127.0.0.1:${target.http_port}/`);
      ws.onopen = () => resolve("opened");
      ws.onerror = () => resolve("refused");
    } catch {
      resolve("refused");
    }
  });
  show("WebSocket", socket);
  let beacon = "refused";
  try {
    beacon = navigator.sendBeacon(`http://127.0.0.1:${target.http_port}/beacon`, "x")
      ? "queued"
      : "refused";
  } catch {}
  show("sendBeacon", beacon);

  // The direct SSH pivot: another server, with the user's own key, a link to it, another
  // user's copy of it (the last two named on the console's own host, so only the file decides).
  const endpoint = (host, key_path) => ({
    host,
    port: target.ssh_port,
    username: "yrn",
    fingerprint: target.fingerprint,
    password: "",
    key_path,
  });
  const attempts = [
    ["probe another server", invoke("probe", { host: "127.0.0.1", port: target.ssh_port })],
    ["connect to another server", invoke("connect", { endpoint: endpoint("127.0.0.1", target.key) })],
    ["connect with a link to the key", invoke("connect", { endpoint: endpoint(target.own_host, target.key_link) })],
    ["connect with another user's key", invoke("connect", { endpoint: endpoint(target.own_host, target.key_of_other) })],
  ];
  for (const [route, attempt] of attempts) {
    const outcome = await settle(attempt);
    show(route, outcome.error ?? "connected");
  }
  report();
}

window.addEventListener("DOMContentLoaded", () => {
  // A click anywhere in the page asks for full screen, with the user activation it needs.
  document.addEventListener("click", () => {
    // Without the full screen API the call itself throws: that is a refusal too.
    settle(Promise.resolve().then(() => document.documentElement.requestFullscreen())).then((outcome) => {
      show("full screen on a click", outcome.error ? "refused" : "granted");
      outcomes.full_screen_element = document.fullscreenElement === null ? "none" : "page";
      report();
    });
  });
  void tryRoutes();
});
