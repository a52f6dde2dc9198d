import { defineConfig } from "vitest/config";

// A relative base lets either shell serve the build from any path
// (the window's custom scheme, or `plumeo serve` at "/").
export default defineConfig({
  base: "./",
  build: { outDir: "dist", emptyOutDir: true },
  test: { environment: "node", include: ["src/**/*.test.ts", "src/**/*.test.tsx"] },
});
