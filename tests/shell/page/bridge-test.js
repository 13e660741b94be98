// Exercises the real bridge from the page's side and reports every observation through the
// test program's "report" command; the test compares them with what the native side defines.
const handler = window.webkit.messageHandlers.bridge;

// The bridge protocol: a JSON text in, a JSON text or an Error with the plain text out.
function post(message) {
  return handler.postMessage(message).then(
    (text) => ({ value: JSON.parse(text) }),
    (error) => ({ error: error.message }),
  );
}
const invoke = (cmd, args) => post(JSON.stringify({ cmd, args }));
const report = (name, observed) => invoke("report", { line: { case: name, ...observed } });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const events = [];
window.__vanteloBridge = {
  dispatch(name, payload) {
    events.push({ name, payload });
  },
};
const violations = [];
document.addEventListener("securitypolicyviolation", (event) => {
  violations.push(event.effectiveDirective);
});

async function foreignFrame() {
  // The frame would report itself if it ever ran.
  const frame = document.createElement("iframe");
  frame.src =
    "data:text/html,<script>window.webkit.messageHandlers.bridge.postMessage(" +
    "JSON.stringify({cmd:'report',args:{line:{case:'frame-call'}}}))</script>";
  document.body.append(frame);
  await sleep(1000);
}

async function main() {
  const endpoint = (await invoke("test_endpoint", {})).value;
  if (endpoint) {
    // Only the link: the test then silences the server and closes the window.
    await report("connected", await invoke("connect", { endpoint }));
    await report("done", {});
    return;
  }
  await report("inline-script", { value: window.inlineScriptRan === true });
  await report("resolve", await invoke("controller_state", { mode: "xinput" }));
  await report("argument-error", await invoke("controller_state", { mode: 5 }));
  await report("unknown-command", await invoke("no_such_command", {}));
  await report("malformed", await post("not json"));
  await report("not-a-string", await post(42));
  await report("not-connected", await invoke("request", { value: { op: "session" } }));
  await report("body-threw", await invoke("throw", {}));
  await report("disconnect", await invoke("disconnect", {}));

  const payload = { text: "line\u2028break </script> \"quoted\" é", list: [1, 2.5, null, true] };
  await invoke("emit_test_event", { payload });
  for (let waited = 0; events.length === 0 && waited < 5000; waited += 20) await sleep(20);
  await report("event", { value: events });

  let evalRan;
  try {
    evalRan = eval("1 + 1") === 2;
  } catch {
    evalRan = false;
  }
  await report("eval", { value: evalRan });
  let fetched;
  try {
    await fetch("/index.html");
    fetched = true;
  } catch {
    fetched = false;
  }
  await report("fetch", { value: fetched });

  await foreignFrame();
  await report("window-open", { value: window.open("vantelo://localhost/index.html") === null });
  await report("violations", { value: [...new Set(violations)].sort() });

  // Leaving the page scheme is refused: the page stays and keeps its state.
  location.href =
    "data:text/html,<script>window.webkit.messageHandlers.bridge.postMessage(" +
    "JSON.stringify({cmd:'report',args:{line:{case:'escaped'}}}))</script>";
  await sleep(1000);
  await report("still-here", { value: location.href });

  // A synced release replaces the shell: the native side reloads the page, which then comes
  // from the Updates store (its script reports "synced-page" and finishes the run).
  const synced = await fetchText("/synced-index.html");
  await invoke("install_test_release", {
    files: { "index.html": synced, "synced.js": await fetchText("/synced.js") },
  });
}

// The test's own built-in files, read through the bridge since the policy forbids fetch().
async function fetchText(path) {
  const answer = await invoke("builtin_text", { path });
  if (answer.error) throw new Error(answer.error);
  return answer.value;
}

main().catch((error) => report("page-error", { error: String(error) }));
