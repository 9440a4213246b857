import { defineConfig } from 'vitest/config';

// Browser tests against `quillory --serve` (QUILLORY_BIN) in Debian's Chromium, one file at a
// time. The time-outs allow a machine several times slower than a developer's, busy with other
// work: a test waits for conditions, and only a broken one waits this long.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.test.ts'],
    fileParallelism: false,
    testTimeout: 180_000,
    hookTimeout: 180_000,
    expect: { poll: { timeout: 30_000 } },
  },
});
