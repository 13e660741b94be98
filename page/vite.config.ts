import { resolve } from "node:path";
import { defineConfig } from "vitest/config";

const root = import.meta.dirname;

export default defineConfig({
  root,
  base: "/",
  // The art under game/ is served as "/game/…" exactly as named: public/game links to it, and
  // Vite copies public files as they are and leaves references to them unrewritten.
  publicDir: resolve(root, "public"),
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
