import { defineConfig } from 'vitest/config';

// Browser tests against `quillory --serve` (QUILLORY_BIN) in Debian's Chromium, two files at a
// time: a test mostly waits for the page and the core. Each file starts its own cores and
// browser, so files share nothing. The time-outs allow a machine several times slower than a
// developer's, busy with other work: a test waits for conditions, and only a broken one waits
// this long.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.test.ts'],
    fileParallelism: true,
    maxWorkers: 2,
    testTimeout: 180_000,
    hookTimeout: 180_000,
    // An assertion on the page reads it again until it holds, as long as a page action may wait.
    expect: { poll: { timeout: 60_000 } },
  },
});
