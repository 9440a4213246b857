import { mkdirSync } from 'node:fs';
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromiumForFile, startCore, type Core } from './support';

// The picture the AppStream metainfo and the README show: a first start's dashboard at the
// window's size, kept in the tree beside the metainfo.
const DASHBOARD_SHOT = fileURLToPath(
  new URL('../../config/desktop/screenshots/dashboard.png', import.meta.url),
);

describe('what the window shows first, served', () => {
  const chromium = chromiumForFile();
  // A first start, which no test changes.
  let core: Core;

  beforeAll(async () => {
    core = await startCore();
  });

  afterAll(async () => {
    await core?.stop();
  });

  it('shows the logo on the page colour before any script has run', async () => {
    const { page } = await chromium.open();
    await page.route('**/*.js', (route) => route.abort());
    await page.goto(core.url);
    const logo = page.locator('#root img[alt="Quillory"]');
    await logo.waitFor();
    await expect
      .poll(() => logo.evaluate((img: HTMLImageElement) => img.naturalWidth))
      .toBeGreaterThan(0);
    await expect
      .poll(() => page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor))
      .toBe('rgb(246, 247, 251)');
  });

  it('replaces the loading state with the dashboard and pictures it for the listing', async () => {
    const browser = await chromium.open();
    const { page } = browser;
    await page.goto(core.url);
    await page.locator('main h1', { hasText: 'Dashboard' }).waitFor();
    await page.locator('.getting-started').waitFor();
    await page.getByText('No activity yet').waitFor();
    await page.waitForLoadState('networkidle');
    await expect.poll(() => page.locator('#root > .app-loading').count()).toBe(0);
    mkdirSync(dirname(DASHBOARD_SHOT), { recursive: true });
    await page.screenshot({ path: DASHBOARD_SHOT });
    expect(browser.errors).toEqual([]);
  });
});
