// The script of the synced release's shell: reports what it sees and ends the run.
const handler = window.webkit.messageHandlers.bridge;
const report = (name, observed) =>
  handler.postMessage(JSON.stringify({ cmd: "report", args: { line: { case: name, ...observed } } }));

async function main() {
  await report("synced-page", {
    value: {
      title: document.title,
      contentType: document.contentType,
      inlineScriptRan: window.inlineScriptRan === true,
      // Not in the release: still the built-in file.
      builtinImage: await new Promise((resolve) => {
        const image = new Image();
        image.onload = () => resolve(`${image.naturalWidth}x${image.naturalHeight}`);
        image.onerror = () => resolve("failed");
        image.src = "/pixel.png";
      }),
    },
  });
  document.title = "bridge test done";
  await report("done", { value: true });
}

main().catch((error) => report("page-error", { error: String(error) }));
