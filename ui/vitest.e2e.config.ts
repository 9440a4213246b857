import { defineConfig } from 'vitest/config';

// Browser tests against `quillory --serve` (QUILLORY_BIN) in Debian's Chromium. One file at
// a time: each starts its own core and browser.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.test.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
