// Renders logo.svg to ../public/logo.png (572 x 158, transparent) with Debian's Chromium,
// using the same Figtree files the app ships. Run: node design/render-logo.mjs
import { readFileSync } from 'node:fs';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const svg = readFileSync(join(here, 'logo.svg'), 'utf8');
const font = readFileSync(
  join(here, '../node_modules/@fontsource/figtree/files/figtree-latin-700-normal.woff2'),
).toString('base64');
const html = `<!doctype html><html><head><style>
@font-face { font-family: 'Figtree'; font-weight: 700; src: url(data:font/woff2;base64,${font}) format('woff2'); }
html, body { margin: 0; background: transparent; }
</style></head><body>${svg}</body></html>`;

const profile = mkdtempSync(join(tmpdir(), 'logo-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking'],
  viewport: { width: 572, height: 158 },
  deviceScaleFactor: 1,
});
const page = await context.newPage();
await page.setContent(html);
await page.evaluate(() => document.fonts.ready);
await page
  .locator('svg')
  .screenshot({ path: join(here, '../public/logo.png'), omitBackground: true });
await context.close();
rmSync(profile, { recursive: true, force: true });
