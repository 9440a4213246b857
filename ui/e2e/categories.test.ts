import type { Request } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { LANGS, addSite, answerDiscard, ok, shot, text, visit } from './screens';
import { openBrowser, startCore, type Browser, type Core } from './support';

interface CategoryRow {
  name: string;
  site_name: string;
  description: string;
}

describe('the categories screen, served', () => {
  let core: Core;
  let browser: Browser;

  let beta: number;

  beforeAll(async () => {
    browser = await openBrowser();
  });

  // Each test has its own program with two sites and no categories.
  beforeEach(async () => {
    core = await startCore();
    await addSite(core, 'Alpha');
    beta = await addSite(core, 'Beta');
  });

  afterEach(async () => {
    await core?.stop();
  });

  afterAll(async () => {
    await browser?.close();
  });

  const cycling = () =>
    ok(core, 'save_category', {
      category: { site_id: beta, name: 'Cycling', description: 'Bikes and rides' },
    });

  const notice = () => browser.page.locator('.page > .notice');
  // A refusal shows where the user acted.
  const failure = () => browser.page.locator('main .action-notice');
  const stored = async () => (await ok(core, 'list_categories', { siteId: null })) as CategoryRow[];
  const upload = (name: string, content: string) =>
    browser.page
      .locator('input[type=file]')
      .setInputFiles({ name, mimeType: 'text/csv', buffer: Buffer.from(content) });

  it('adds a category to the chosen site and empties the form', async () => {
    const { page } = browser;
    await visit(page, core, 'Categories');
    await page.getByText('No categories yet. Topic ideas need at least one.').waitFor();
    const add = page.getByRole('button', { name: 'Add', exact: true });
    await expect.poll(() => add.isDisabled()).toBe(true);
    await page.getByLabel('Site', { exact: true }).selectOption({ label: 'Beta' });
    await page.getByLabel('Name', { exact: true }).fill('Cycling');
    await page.getByLabel('Description', { exact: true }).fill('Bikes and rides');
    await add.click();
    await page
      .locator('li', { hasText: 'Cycling' })
      .getByText('Beta · 0 topics · Bikes and rides')
      .waitFor();
    const name = page.getByLabel('Name', { exact: true });
    await expect.poll(() => name.inputValue()).toBe('');
    // The next name is typed where the last one was.
    await expect.poll(() => name.evaluate((field) => field === document.activeElement)).toBe(true);
  });

  // A first start has no site: Add sends nothing, says a site is needed and shows the way to
  // Sites, in the user's language.
  it.each(LANGS)('asks for a site first when none exists, in %s', async (lang) => {
    const { page } = browser;
    for (const site of (await ok(core, 'list_sites')) as { id: number }[])
      await ok(core, 'delete_site', { id: site.id });
    let sent = 0;
    const count = (r: Request) => {
      if (r.url().includes('/invoke/save_category')) sent += 1;
    };
    page.on('request', count);
    await visit(page, core, 'Categories', lang);
    await page.getByLabel(text(lang, 'Name'), { exact: true }).fill('Fietsen');
    await page.getByRole('button', { name: text(lang, 'Add'), exact: true }).click();
    await failure()
      .getByText(`✗ ${text(lang, 'Add a site first.')}`)
      .waitFor();
    expect(sent).toBe(0);
    page.off('request', count);
    await page.getByRole('button', { name: text(lang, 'No sites yet') }).click();
    await answerDiscard(page, 'OK', lang);
    await page.locator('main h1', { hasText: text(lang, 'Sites') }).waitFor();
    expect(await stored()).toEqual([]);
  });

  it('imports a semicolon file whole, skipping a slug the site already has', async () => {
    await cycling();
    await visit(browser.page, core, 'Categories');
    await upload(
      'categories.csv',
      'site;name;description\r\nalpha.test;Running;Shoes, routes, races\r\nBETA;Cycling;again\r\n',
    );
    await notice().getByText('✓ 1 imported, 1 skipped').waitFor();
    expect((await stored()).find((c) => c.name === 'Running')).toMatchObject({
      site_name: 'Alpha',
      description: 'Shoes, routes, races',
    });
    await browser.page.getByText('Alpha · 0 topics · Shoes, routes, races').waitFor();
  });

  it('refuses a file that names an unknown site', async () => {
    await visit(browser.page, core, 'Categories');
    await upload('bad.csv', 'site,name,description\nGamma,Hiking,\n');
    await failure().getByText('✗ Unknown site: Gamma').waitFor();
    expect((await stored()).map((c) => c.name)).not.toContain('Hiking');
  });

  it('deletes a category without asking', async () => {
    const { page } = browser;
    await cycling();
    await ok(core, 'save_category', {
      category: { site_id: beta, name: 'Running', description: '' },
    });
    await visit(page, core, 'Categories');
    await page
      .locator('li', { hasText: 'Cycling' })
      .getByRole('button', { name: 'Delete' })
      .click();
    await page.locator('li', { hasText: 'Cycling' }).waitFor({ state: 'detached' });
    await expect.poll(() => page.getByRole('alertdialog').count()).toBe(0);
    expect((await stored()).map((c) => c.name)).toEqual(['Running']);
  });

  it.each(LANGS)('speaks %s', async (lang) => {
    const { page } = browser;
    await cycling();
    await visit(page, core, 'Categories', lang);
    for (const key of ['Import CSV (header: site, name, description):', 'Add', 'Description'])
      await page.getByText(text(lang, key), { exact: true }).first().waitFor();
    await page
      .getByText(text(lang, '{n} topics', { n: 0 }), { exact: false })
      .first()
      .waitFor();
    await shot(page, `categories-${lang}`);
  });
});
