import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { LANGS, addSite, ok, openScreen, reopen, setLang, shot, text } from './screens';
import { openBrowser, startCore, type Browser, type Core } from './support';

describe('the dashboard, served', () => {
  let core: Core;
  let browser: Browser;

  beforeAll(async () => {
    core = await startCore();
    browser = await openBrowser();
    await browser.page.goto(core.url);
  });

  afterAll(async () => {
    await browser?.close();
    await core?.stop();
  });

  const panel = () => browser.page.locator('.getting-started');
  const tiles = () => browser.page.locator('.tile .tile-number');

  it('greets a fresh install with the way to start and empty figures', async () => {
    const { page } = browser;
    await page.locator('main h1', { hasText: 'Dashboard' }).waitFor();
    await panel().waitFor();
    expect(await tiles().allTextContents()).toEqual(['0', '0', '0', '0', '0', '0', '0', '–']);
    await page.getByText('No activity yet').waitFor();
    expect(await page.locator('.footer-card').textContent()).toContain('(0 scheduled now)');
  });

  it.each([
    ['a key alone keeps the panel', { openai_api_key: 'sk-test-key-123' }, false, true],
    ['a site alone keeps the panel', { openai_api_key: '' }, true, true],
    ['a key and a site remove it', { anthropic_api_key: 'sk-ant-key-123' }, false, false],
  ])('%s', async (_name, values, site, shown) => {
    await ok(core, 'save_settings', { values });
    if (site) await addSite(core, 'Tuinblog');
    await reopen(browser.page, 'Dashboard');
    await browser.page.locator('.tile').first().waitFor();
    // Every load answered before the panel is judged.
    await browser.page.waitForLoadState('networkidle');
    if (shown) await panel().waitFor();
    else await panel().waitFor({ state: 'detached' });
  });

  it('follows a change made from outside without a click', async () => {
    const sites = (await ok(core, 'list_sites')) as { id: number }[];
    await ok(core, 'add_briefs', {
      siteId: sites[0].id,
      lines: 'tomaten kweken\nbasilicum zaaien | Basilicum zaaien',
      articleType: 'general',
      contentIntent: 'informational',
      schedule: false,
      templateId: null,
    });
    const queued = browser.page.locator('.tile', { hasText: 'Queued' }).locator('.tile-number');
    await expect.poll(() => queued.textContent()).toBe('2');
    await browser.page.getByText('Tuinblog').waitFor();
    expect(await browser.page.locator('.plain-list li').first().textContent()).toContain(
      '0/2 published · 0 to approve',
    );
  });

  it('draws the whole week on named axes, and its figures as a table from the keyboard', async () => {
    const { page } = browser;
    const chart = page.locator('.card', { hasText: 'Last 7 days' }).locator('.day-chart');
    const bars = chart.locator('rect');
    await expect.poll(() => bars.count()).toBe(7);
    // The two briefs of today fill the last day; the six before it are drawn empty.
    expect(await bars.evaluateAll((all) => all.map((b) => b.getAttribute('height')))).toEqual([
      '0',
      '0',
      '0',
      '0',
      '0',
      '0',
      '120',
    ]);
    expect(await chart.locator('.day-chart-y span:not(.day-chart-room)').allTextContents()).toEqual(
      ['0', '1', '2'],
    );
    expect(await chart.locator('.day-chart-x span').count()).toBe(7);
    const today = new Date().toISOString().slice(5, 10);
    await chart
      .locator('.visually-hidden')
      .getByText(`2 in total, at most 2 on ${today}.`, { exact: false })
      .waitFor();
    await chart.getByRole('button', { name: 'Show as table' }).focus();
    await page.keyboard.press('Enter');
    const rows = chart.locator('tbody tr');
    expect(await rows.count()).toBe(7);
    expect(await rows.last().textContent()).toBe(`${today}2`);
    await page.keyboard.press('Enter');
    await bars.last().waitFor();
    expect(await bars.last().evaluate((b) => getComputedStyle(b).fill)).toBe('rgb(63, 79, 216)');
  });

  it.each(LANGS)('speaks %s', async (lang) => {
    const { page } = browser;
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
    await openScreen(page, text(lang, 'Dashboard'));
  });
});
