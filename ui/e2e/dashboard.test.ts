import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { LANGS, addSite, ok, setLang, shot, text } from './screens';
import { addBriefs, chromiumForFile, forThisTest, startCore, type Core } from './support';

describe('the dashboard, served', () => {
  const chromium = chromiumForFile();
  // A fresh install, which no test changes; a test that adds data has a program of its own.
  let blank: Core;

  beforeAll(async () => {
    blank = await startCore();
  });

  afterAll(async () => {
    await blank?.stop();
  });

  // A program of its own with `values` stored and, with `briefs`, the site Tuinblog with
  // those briefs (lines as typed in the queue).
  async function seeded(values: Record<string, string>, briefs?: string) {
    const core = forThisTest(await startCore());
    await ok(core, 'save_settings', { values });
    if (briefs !== undefined) {
      const siteId = await addSite(core, 'Tuinblog');
      if (briefs) await addBriefs(core, siteId, briefs);
    }
    return core;
  }

  // A page of its own on the dashboard of `core`.
  async function open(core = blank) {
    const { page } = await chromium.open();
    await page.goto(core.url);
    await page.locator('main h1', { hasText: 'Dashboard' }).waitFor();
    return page;
  }

  const panel = (page: Page) => page.locator('.getting-started');
  const tiles = (page: Page) => page.locator('.tile .tile-number');
  const TWO = 'tomaten kweken\nbasilicum zaaien | Basilicum zaaien';

  it('greets a fresh install with the way to start and empty figures', async () => {
    const page = await open();
    await panel(page).waitFor();
    await expect
      .poll(() => tiles(page).allTextContents())
      .toEqual(['0', '0', '0', '0', '0', '0', '0', '–']);
    await page.getByText('No activity yet').waitFor();
    await expect
      .poll(() => page.locator('.footer-card').textContent())
      .toContain('(0 scheduled now)');
  });

  it.each([
    ['a key alone keeps the panel', { openai_api_key: 'sk-test-key-123' }, false, true],
    ['a site alone keeps the panel', {}, true, true],
    ['a key and a site remove it', { anthropic_api_key: 'sk-ant-key-123' }, true, false],
  ])('%s', async (_name, values: Record<string, string>, site, shown) => {
    const page = await open(await seeded(values, site ? '' : undefined));
    await page.locator('.tile').first().waitFor();
    // Every load answered before the panel is judged.
    await page.waitForLoadState('networkidle');
    if (shown) await panel(page).waitFor();
    else await panel(page).waitFor({ state: 'detached' });
  });

  it('follows a change made from outside without a click', async () => {
    const core = await seeded({}, '');
    const page = await open(core);
    const queued = page.locator('.tile', { hasText: 'Queued' }).locator('.tile-number');
    await page.getByText('Tuinblog').waitFor();
    await expect.poll(() => queued.textContent()).toBe('0');
    const [site] = (await ok(core, 'list_sites')) as { id: number }[];
    await addBriefs(core, site.id, TWO);
    await expect.poll(() => queued.textContent()).toBe('2');
    await expect
      .poll(() => page.locator('.plain-list li').first().textContent())
      .toContain('0/2 published · 0 to approve');
  });

  it('draws the whole week on named axes, and its figures as a table from the keyboard', async () => {
    const page = await open(await seeded({}, TWO));
    const chart = page.locator('.card', { hasText: 'Last 7 days' }).locator('.day-chart');
    const bars = chart.locator('rect');
    await expect.poll(() => bars.count()).toBe(7);
    // The two briefs of today fill the last day; the six before it are drawn empty.
    await expect
      .poll(() => bars.evaluateAll((all) => all.map((b) => b.getAttribute('height'))))
      .toEqual(['0', '0', '0', '0', '0', '0', '120']);
    await expect
      .poll(() => chart.locator('.day-chart-y span:not(.day-chart-room)').allTextContents())
      .toEqual(['0', '1', '2']);
    await expect.poll(() => chart.locator('.day-chart-x span').count()).toBe(7);
    const today = new Date().toISOString().slice(5, 10);
    await chart
      .locator('.visually-hidden')
      .getByText(`2 in total, at most 2 on ${today}.`, { exact: false })
      .waitFor();
    await chart.getByRole('button', { name: 'Show as table' }).focus();
    await page.keyboard.press('Enter');
    const rows = chart.locator('tbody tr');
    await expect.poll(() => rows.count()).toBe(7);
    await expect.poll(() => rows.last().textContent()).toBe(`${today}2`);
    await page.keyboard.press('Enter');
    await bars.last().waitFor();
    await expect
      .poll(() => bars.last().evaluate((b) => getComputedStyle(b).fill))
      .toBe('rgb(63, 79, 216)');
  });

  it.each(LANGS)('speaks %s', async (lang) => {
    const page = await open();
    await setLang(page, lang);
    await page.reload();
    await page.locator('main h1', { hasText: text(lang, 'Dashboard') }).waitFor();
    for (const key of [
      'Connected sites',
      'Waiting for approval',
      'Average quality',
      'Last 7 days',
      'Per site',
    ])
      await page.locator('main').getByText(text(lang, key), { exact: true }).first().waitFor();
    await shot(page, `dashboard-${lang}`);
  });
});
