import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';

// For working on screens: QUILLORY_CORE=http://127.0.0.1:PORT (a `quillory --serve`) lets the
// dev server and `vite preview` pass command calls and events through to that core. The page
// then needs the core's token in its address (?token=...).
const core = process.env.QUILLORY_CORE;
const toCore = core
  ? Object.fromEntries(
      ['/invoke', '/events'].map((path) => [
        path,
        {
          target: core,
          changeOrigin: true,
          // The core refuses pages of other origins; this page is one only in development.
          configure: (proxy: {
            on(event: 'proxyReq', fn: (req: { removeHeader(name: string): void }) => void): void;
          }) => proxy.on('proxyReq', (req) => req.removeHeader('origin')),
        },
      ]),
    )
  : undefined;

export default defineConfig({
  base: '/',
  // The build is embedded in the program and served under a strict content-security policy:
  // nothing is inlined as a data: URL, and everything ends up in one script and one style sheet.
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    rollupOptions: {
      // The icon library marks its modules "use client", which means nothing here.
      onwarn(warning, warn) {
        if (warning.code !== 'MODULE_LEVEL_DIRECTIVE') warn(warning);
      },
    },
  },
  server: { port: 1430, strictPort: true, proxy: toCore },
  preview: { proxy: toCore },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: [
      // First: React takes the scheduler's task queue as it finds it when it loads.
      'src/testing/lateScheduler.ts',
      'src/testing/tables.ts',
      'src/testing/busyMachine.ts',
    ],
    env: { TZ: 'Europe/Amsterdam' },
    // A rendered screen's test takes seconds on a busy machine, not the default's 5.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // Each file starts a worker that must answer within vitest's fixed minute: one worker per
    // core starved each other's starts on a busy machine until one ran out of time.
    maxWorkers: Math.max(1, Math.floor(availableParallelism() / 2)),
  },
});
