import { cpSync, existsSync } from "node:fs";
import { resolve } from "node:path";
import { defineConfig } from "vitest/config";

const root = import.meta.dirname;

// The art under game/ is served as "/game/…" exactly as named, so it is copied, not bundled.
function copyGameFiles() {
  return {
    name: "copy-game-files",
    closeBundle() {
      const from = resolve(root, "game");
      if (existsSync(from)) cpSync(from, resolve(root, "dist/game"), { recursive: true });
    },
  };
}

export default defineConfig({
  root,
  base: "/",
  publicDir: false,
  plugins: [copyGameFiles()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The page's policy allows no inline script and no data: fonts: every asset is a file.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: { input: resolve(root, "index.html") },
  },
  test: {
    include: ["**/*.test.ts"],
    exclude: ["node_modules/**", "dist/**"],
    environment: "node",
  },
});
