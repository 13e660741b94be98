// The page's two web fonts: Inter (SIL Open Font License 1.1, Debian's fonts-inter; licence in
// tools/art/licences/) at weights 400 and 700, cut down to the Latin letters and the punctuation
// that menus use and stored as WOFF2 by fontTools (Debian's python3-fonttools and
// python3-brotli). The subsetter keeps the font's own time stamps, so the bytes depend only on
// the source file.
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);
const INTER = "/usr/share/fonts/opentype/inter";

export const FONTS = {
  "rodin.woff2": `${INTER}/Inter-Regular.otf`,
  "rodin-bold.woff2": `${INTER}/Inter-Bold.otf`,
};

// Basic Latin, Latin-1, Latin Extended-A, dashes, quotes, ellipsis, per mille, guillemets, arrows,
// minus, euro and trade mark.
const UNICODES = "U+0020-007E,U+00A0-017F,U+2010-2027,U+2030-203A,U+2190-2193,U+2212,U+20AC,U+2122";

export async function buildFont(source) {
  const dir = mkdtempSync(join(tmpdir(), "art-font-"));
  try {
    const out = join(dir, "font.woff2");
    // Debian's interpreter, which has fontTools, whatever python3 comes first on the path.
    await run("/usr/bin/python3", [
      "-m",
      "fontTools.subset",
      source,
      `--unicodes=${UNICODES}`,
      "--layout-features=*",
      "--flavor=woff2",
      `--output-file=${out}`,
    ]);
    return readFileSync(out);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
