// The browser tests' entry: the real page skeleton and chrome, with the render modules exposed
// to the test runner instead of the session client.
import { drawBitmapText } from "../render/bitmap-text";
import { createChrome } from "../render/chrome";

const chrome = createChrome(document);
const sent: unknown[] = [];
chrome.setActionSink((action) => sent.push(action));

Object.assign(window, { __render: { chrome, drawBitmapText, sent } });
