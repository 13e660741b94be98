import { execFileSync } from "node:child_process";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";

describe("scene document", () => {
  it("is what its generator writes, textures included", () => {
    const generator = resolve(import.meta.dirname, "../../../tools/scene/generate.mjs");
    expect(() => execFileSync(process.execPath, [generator, "--check"], { stdio: "pipe" })).not.toThrow();
  });
});
