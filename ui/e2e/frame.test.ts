import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromiumForFile, forThisTest, startCore, type Core } from './support';

const SIDEBAR: [string, string][] = [
  ['dashboard', 'Dashboard'],
  ['sites', 'Sites'],
  ['categories', 'Categories'],
  ['topics', 'Topics'],
  ['clusters', 'Clusters'],
  ['templates', 'Article templates'],
  ['queue', 'Content queue'],
  ['agenda', 'Content agenda'],
  ['research', 'Keyword research'],
  ['products', 'Product pages'],
  ['affiliate', 'Affiliate import'],
  ['analytics', 'Analytics'],
  ['articles', 'Articles'],
  ['pipeline', 'Pipeline'],
  ['learning', 'Learned rules'],
  ['style', 'Library'],
  ['integrations', 'Integrations'],
  ['settings', 'Settings'],
];

describe('the frame, served by quillory --serve', () => {
  const chromium = chromiumForFile();
  // A blank program that no test changes.
  let blank: Core;

  beforeAll(async () => {
    blank = await startCore();
  });

  afterAll(async () => {
    await blank?.stop();
  });

  // A page of its own on the dashboard of `core`.
  async function open(core = blank) {
    const browser = await chromium.open();
    await browser.page.goto(core.url);
    await browser.page.locator('main h1').filter({ hasText: 'Dashboard' }).waitFor();
    return browser;
  }

  const heading = (page: Page) => page.locator('main h1');

  it('draws the logo, the eighteen entries, the switch and the footer on the dashboard', async () => {
    const browser = await open();
    const { page } = browser;
    await heading(page).filter({ hasText: 'Dashboard' }).waitFor();
    await expect
      .poll(() => page.locator('.nav-item').allTextContents())
      .toEqual(SIDEBAR.map(([, l]) => l));
    await expect.poll(() => page.locator('.nav-item.active').textContent()).toBe('Dashboard');
    await expect
      .poll(() => page.locator('.lang-switch button').allTextContents())
      .toEqual(['EN', 'NL', 'ES']);
    await expect
      .poll(() => page.locator('.footer-line').textContent())
      .toBe('Quillory Desktop v0.1');
    await expect.poll(() => page.title()).toBe('Quillory');

    // The logo and the font come out of the program's own asset table.
    const logo = page.getByAltText('Quillory');
    await logo.waitFor();
    await expect
      .poll(() => logo.evaluate((img: HTMLImageElement) => [img.naturalWidth, img.naturalHeight]))
      .toEqual([572, 158]);
    await expect
      .poll(() =>
        page.evaluate(async () => {
          await document.fonts.load('600 16px Figtree');
          return document.fonts.check('600 16px Figtree');
        }),
      )
      .toBe(true);
    // No update badge before a check has offered one.
    await expect.poll(() => page.locator('.update-badge').count()).toBe(0);
    expect(browser.errors).toEqual([]);
  });

  it('shows each screen when its sidebar entry is chosen', async () => {
    const browser = await open();
    const { page } = browser;
    for (const [id, label] of [...SIDEBAR.slice(1), SIDEBAR[0]]) {
      await page.locator(`.nav-item[data-screen="${id}"]`).click();
      await heading(page)
        .filter({ hasText: new RegExp(`^${label}$`) })
        .waitFor();
      await expect.poll(() => page.locator('.nav-item.active').textContent()).toBe(label);
    }
    expect(browser.errors).toEqual([]);
  });

  it('keeps the chosen language across a reload', async () => {
    const browser = await open();
    const { page } = browser;
    await page.getByRole('button', { name: 'NL', exact: true }).click();
    await page
      .locator('.nav-item[data-screen="queue"]')
      .filter({ hasText: 'Contentwachtrij' })
      .waitFor();
    await page.reload();
    await heading(page).filter({ hasText: 'Dashboard' }).waitFor();
    await expect
      .poll(() => page.locator('.nav-item[data-screen="queue"]').textContent())
      .toBe('Contentwachtrij');
    await expect
      .poll(() => page.locator('.nav-item[data-screen="settings"]').textContent())
      .toBe('Instellingen');
    await expect.poll(() => page.evaluate(() => localStorage.getItem('ql_ui_lang'))).toBe('nl');

    await page.getByRole('button', { name: 'ES', exact: true }).click();
    await page.locator('.nav-item[data-screen="dashboard"]').filter({ hasText: 'Panel' }).waitFor();
    await page.getByRole('button', { name: 'EN', exact: true }).click();
    await page
      .locator('.nav-item[data-screen="dashboard"]')
      .filter({ hasText: 'Dashboard' })
      .waitFor();
    await expect.poll(() => page.evaluate(() => localStorage.getItem('ql_ui_lang'))).toBe('en');
    expect(browser.errors).toEqual([]);
  });

  it('loads the shown data again when another client changes data', async () => {
    // It adds and removes a site: a program of its own.
    const core = forThisTest(await startCore());
    const browser = await open(core);
    const { page } = browser;
    // The title stays where the dashboard has it, whatever the site picker shows.
    const titleTop = async () => (await heading(page).boundingBox())!.y;
    const pickerHeight = async () => (await page.locator('.site-picker').boundingBox())!.height;
    const dashboardTitle = await titleTop();
    await page.locator('.nav-item[data-screen="topics"]').click();
    await heading(page).filter({ hasText: 'Topics' }).waitFor();
    const options = page.locator('select.site-picker option');
    const placeholder = page.getByRole('button', { name: 'No sites yet' });
    await expect.poll(() => placeholder.isVisible()).toBe(true);
    await expect.poll(() => options.count()).toBe(0);
    await expect.poll(() => titleTop()).toBe(dashboardTitle);
    const emptyHeight = await pickerHeight();

    // Saving a site broadcasts nothing; adding briefs to it does.
    const saved = await core.invoke('save_site', {
      site: { name: 'Tuinblog', domain: 'tuinblog.test', language: 'nl' },
    });
    expect(saved.status).toBe(200);
    const added = await core.invoke('add_briefs', {
      siteId: saved.body,
      lines: 'Tomaten kweken | tomaten kweken',
      articleType: 'general',
      contentIntent: 'informational',
      schedule: false,
    });
    expect(added).toEqual({ status: 200, body: 1 });

    await options.filter({ hasText: 'Tuinblog' }).waitFor({ state: 'attached' });
    await expect.poll(() => options.allTextContents()).toEqual(['Tuinblog']);
    await expect.poll(() => pickerHeight()).toBe(emptyHeight);
    await expect.poll(() => titleTop()).toBe(dashboardTitle);

    // With no site, the placeholder leads to Sites.
    expect((await core.invoke('delete_site', { id: saved.body })).status).toBe(200);
    await page.locator('.nav-item[data-screen="dashboard"]').click();
    await page.locator('.nav-item[data-screen="topics"]').click();
    await placeholder.click();
    await heading(page).filter({ hasText: 'Sites' }).waitFor();
    expect(browser.errors).toEqual([]);
  });
});
