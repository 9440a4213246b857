import type { Route } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { LOOSE, ean, startAwin, startBol, type NetworkStub } from './affiliateStubs';
import { LANGS, SLOW, addSite, ok, shot, text, visit, type Lang } from './screens';
import { openBrowser, startCore, waitUntil, type Browser, type Core } from './support';

// The proposals write the year of the local clock.
const NOW = new Date('2031-05-14T10:00:00');

interface BriefRow {
  title: string;
  focus_keyword: string;
  article_type: string;
  status: string;
}

describe('the affiliate import, served', () => {
  let core: Core;
  let browser: Browser;
  let bol: NetworkStub;
  let awin: NetworkStub;
  let alpha: number;

  beforeAll(async () => {
    bol = await startBol();
    awin = await startAwin();
    browser = await openBrowser();
    await browser.page.clock.setFixedTime(NOW);
  });

  // Each test has its own program, with one active site and no credentials, and starts on
  // the first step.
  beforeEach(async () => {
    core = await startCore({ base: { bolcom: bol.base, awin: awin.base } });
    alpha = await addSite(core, 'Alpha', 'en');
    await ok(core, 'save_site', {
      site: { name: 'Dormant', domain: 'dormant.test', language: 'en', is_active: 0 },
    });
  });

  afterEach(async () => {
    await core?.stop();
  });

  afterAll(async () => {
    await browser?.close();
    await bol?.close();
    await awin?.close();
  });

  const page = () => browser.page;
  const notice = () => page().locator('.page > .notice');
  const button = (name: string) => page().getByRole('button', { name, exact: true });
  const network = () => page().getByLabel(/^Affiliate network/);
  const next = () => button('Next');
  const networkLabels = () =>
    network()
      .locator('option')
      .evaluateAll((os) => os.map((o) => o.textContent));
  const cards = () => page().locator('.product-card');

  // From step 0 to the product cards of a search.
  // The results of an earlier search stay on screen until this one is answered.
  async function searchFor(term: string) {
    const answered = page().waitForResponse((r) => r.url().includes('/invoke/affiliate_search'), {
      timeout: 120_000,
    });
    await page().getByLabel('Search', { exact: true }).fill(term);
    await page().getByLabel('Search', { exact: true }).press('Enter');
    await answered;
    await page()
      .getByText(/result\(s\) · page/)
      .waitFor();
  }

  async function toBrowse() {
    await next().click();
    await page().getByText('All products', { exact: true }).waitFor();
  }

  // Credentials of a network for Alpha, as its form saves them.
  const CREDS: Record<string, Record<string, string>> = {
    bolcom: { client_id: 'bol-id', client_secret: 'bol-secret-1234' },
    awin: { api_key: 'aw-key', publisher_id: '4321' },
  };
  async function start(networks: string[], lang: Lang = 'en') {
    for (const provider of networks)
      await ok(core, 'affiliate_save_credentials', {
        siteId: alpha,
        provider,
        creds: CREDS[provider],
      });
    await visit(page(), core, 'Affiliate import', lang);
    await page()
      .getByText(text(lang, '{name} credentials', { name: 'Bol.com' }))
      .waitFor();
  }

  // From the first step to the proposals of the products at these places of a search.
  async function propose(term: string, picks: number[], roundup: boolean) {
    await toBrowse();
    await searchFor(term);
    for (const i of picks) await cards().nth(i).click();
    await page().getByText(`${picks.length} selected`).waitFor();
    await next().click();
    if (roundup)
      await page()
        .getByRole('radio', { name: /Group into roundup articles/ })
        .check();
    await next().click();
    await page().locator('.proposal-card').first().waitFor();
  }

  it('opens on the one active site and on bolcom, with Next disabled', async () => {
    const sites = page().getByLabel(/^Site/);
    await start([]);
    await expect.poll(() => sites.locator('option:checked').textContent()).toBe('Alpha');
    await expect
      .poll(() => sites.locator('option').allTextContents())
      .toEqual(['Select a site…', 'Alpha']);
    await expect.poll(() => network().inputValue()).toBe('bolcom');
    await expect.poll(() => next().isDisabled()).toBe(true);
    await expect.poll(() => page().getByLabel('Client ID *').inputValue()).toBe('');
    await expect
      .poll(() => page().getByLabel('Client Secret *').getAttribute('type'))
      .toBe('password');
    await expect
      .poll(() => page().getByLabel('Client Secret *').getAttribute('autocomplete'))
      .toBe('off');
    await shot(page(), 'affiliate-step1-en');
  });

  it('saves, validates, sets the default and removes credentials, with their marks', async () => {
    await start([]);
    await page().getByLabel('Client ID *').fill('bol-id');
    await page().getByLabel('Client Secret *').fill('bol-secret-1234');
    await button('Save').click();
    await notice().getByText('✓ Credentials saved').waitFor();
    // The first network with credentials becomes the default by itself.
    await expect.poll(() => networkLabels()).toContain('Bol.com ✓ (default)');
    await expect.poll(() => button('Make default network').count()).toBe(0);
    await expect.poll(() => next().isEnabled()).toBe(true);
    // The secret comes back masked.
    const secret = page().getByLabel('Client Secret *');
    const mask = await waitUntil(
      'the secret masked',
      () => secret.inputValue(),
      (v) => /^•+/.test(v),
    );
    expect(mask).not.toContain('bol-secret');
    await button('Validate').click();
    await notice().getByText('✓ Credentials are valid').waitFor();
    const token = bol.received.filter((r) => r.path === '/token').at(-1)!;
    expect(token.headers.authorization).toBe(
      `Basic ${Buffer.from('bol-id:bol-secret-1234').toString('base64')}`,
    );

    await network().selectOption('awin');
    await page().getByText('Awin credentials').waitFor();
    await expect.poll(() => next().isDisabled()).toBe(true);
    await page().getByLabel('API Key *').fill('aw-key');
    await page().getByLabel('Publisher ID *').fill('4321');
    await button('Save').click();
    await notice().getByText('✓ Credentials saved').waitFor();
    await expect
      .poll(() => networkLabels())
      .toEqual(expect.arrayContaining(['Awin ✓', 'Bol.com ✓ (default)']));
    await button('Make default network').click();
    await notice().getByText('✓ Default network set').waitFor();
    await expect
      .poll(() => networkLabels())
      .toEqual(expect.arrayContaining(['Awin ✓ (default)', 'Bol.com ✓']));
    await button('Remove').click();
    await notice().getByText('✓ Credentials removed').waitFor();
    await expect.poll(() => networkLabels()).toEqual(expect.arrayContaining(['Awin', 'Bol.com ✓']));
    await expect.poll(() => page().getByLabel('API Key *').inputValue()).toBe('');
    await expect.poll(() => next().isDisabled()).toBe(true);

    // Back on bol.com: a save of the mask keeps the stored secret.
    await network().selectOption('bolcom');
    await expect.poll(() => page().getByLabel('Client Secret *').inputValue()).toBe(mask);
    await button('Make default network').click();
    await notice().getByText('✓ Default network set').waitFor();
    await expect.poll(() => networkLabels()).toContain('Bol.com ✓ (default)');
    await button('Save').click();
    await notice().getByText('✓ Credentials saved').waitFor();
    await button('Validate').click();
    await notice().getByText('✓ Credentials are valid').waitFor();
    expect(bol.received.filter((r) => r.path === '/token').at(-1)!.headers.authorization).toBe(
      token.headers.authorization,
    );
  });

  it('searches the network 20 a page and keeps one entry for a product found twice', async () => {
    await start(['bolcom']);
    await toBrowse();
    await shot(page(), 'affiliate-step2-en');
    await searchFor('laptop');
    const search = bol.received.filter((r) => r.path.endsWith('/search')).at(-1)!;
    expect(search.query.get('search-term')).toBe('laptop');
    expect(search.query.get('page-size')).toBe('20');
    expect(search.query.get('page')).toBe('1');
    await expect.poll(() => cards().count()).toBe(20);
    await page().getByText('60 result(s) · page 1').waitFor();
    await cards().first().click();
    await page().getByText('1 selected').waitFor();

    await searchFor('sleeve');
    await expect.poll(() => cards().count(), SLOW).toBe(3);
    // Found again, the same laptop shows as selected and counts once.
    await expect.poll(() => cards().first().locator('input').isChecked()).toBe(true);
    await cards().filter({ hasText: LOOSE }).click();
    await page().getByText('2 selected').waitFor();
    await cards().filter({ hasText: LOOSE }).getByText('no EAN', { exact: false }).waitFor();
    await shot(page(), 'affiliate-step2-results-en');
  });

  it('groups seven products 3 a brief into 3, 3 and 1, with proposals in the site language', async () => {
    await start(['bolcom']);
    await toBrowse();
    await searchFor('laptop');
    for (let i = 0; i < 7; i++) await cards().nth(i).click();
    await page().getByText('7 selected').waitFor();
    await next().click();
    await page().getByText('7 product(s) selected.').waitFor();
    await page().getByLabel('Products per article', { exact: true }).fill('3');
    await page().getByText('3 brief(s) will be generated (max 50 per import).').waitFor();
    await shot(page(), 'affiliate-step3-en');
    await next().click();
    await page().getByText('Brief 3 · 1 product(s)').waitFor();
    const first = page().locator('.proposal-card').first();
    await expect.poll(() => first.getByLabel('Title').inputValue()).toBe('Top 3 Best Laptops 2031');
    await expect
      .poll(() => first.getByLabel('Focus keyword').inputValue())
      .toBe('best laptops 2031');
    await expect
      .poll(async () =>
        (await first.getByLabel('Secondary keywords (one per line)').inputValue()).split('\n'),
      )
      .toEqual([
        'laptops review',
        'laptops buy',
        'laptops compare',
        'laptops price',
        'acme laptops',
        'bolt laptops',
        'best laptops cheap',
        'laptops top 3',
      ]);
    // With one network there is nowhere else to look.
    await expect.poll(() => button('Find alternative buy links').count()).toBe(0);
    await shot(page(), 'affiliate-step4-en');
  });

  it('refuses more than 50 briefs until one is removed', async () => {
    await start(['bolcom']);
    await toBrowse();
    await searchFor('laptop');
    for (const p of [1, 2, 3]) {
      const count = await cards().count();
      for (let i = 0; i < count; i++) {
        const card = cards().nth(i);
        if (!(await card.locator('input').isChecked())) await card.click();
      }
      if (p < 3) {
        await button('Next page').click();
        // The page number shows at once; the cards change when the answer comes.
        await page()
          .getByText(`60 result(s) · page ${p + 1}`)
          .waitFor();
        await cards()
          .first()
          .getByText(`Laptop ${p * 20}`)
          .waitFor();
      }
    }
    await page().getByText('60 selected').waitFor();
    // Ten off again, from the last page: 50 stay, and the loose sleeve is the 51st.
    for (let i = 0; i < 9; i++) await cards().nth(i).click();
    await page().getByText('51 selected').waitFor();
    await next().click();
    await page()
      .getByRole('radio', { name: /One article per product/ })
      .check();
    await next().click();
    const limit = '✗ At most 50 briefs per import. Remove some briefs or select fewer products.';
    await page().locator('main').getByText(limit).waitFor();
    await expect.poll(() => next().isDisabled()).toBe(true);
    await page()
      .locator('.proposal-card')
      .first()
      .getByRole('button', { name: 'Remove', exact: true })
      .click();
    await page().locator('main').getByText(limit).waitFor({ state: 'detached' });
    await expect.poll(() => next().isEnabled()).toBe(true);
  });

  it('seeks alternative links product by product on the other network', async () => {
    await start(['bolcom']);
    await network().selectOption('awin');
    await page().getByLabel('API Key *').fill('aw-key');
    await page().getByLabel('Publisher ID *').fill('4321');
    await button('Save').click();
    await notice().getByText('✓ Credentials saved').waitFor();
    // Its categories are the feeds the service lists.
    await toBrowse();
    await page().getByRole('button', { name: 'Laptop shop (3)' }).waitFor();
    expect(awin.received.some((r) => r.path.startsWith('/datafeed/list/apikey/aw-key'))).toBe(true);
    await button('Back').click();
    await network().selectOption('bolcom');
    await page().getByText('Bol.com credentials').waitFor();
    await propose('sleeve', [0, 1, 2], true);

    const events: string[] = [];
    await page().route('**/invoke/affiliate_find_links', async (route: Route) => {
      const { ean: key } = route.request().postDataJSON() as { ean: string };
      events.push(`ask ${key}`);
      const answer = await route.fetch();
      events.push(`answer ${key}`);
      await route.fulfill({ response: answer });
    });
    const card = page().locator('.proposal-card').first();
    await card.getByRole('button', { name: 'Find alternative buy links' }).click();
    await card.getByText('https://www.awin1.test/pclick.php?p=1').waitFor();
    await card.getByRole('button', { name: 'Find alternative buy links' }).waitFor();
    expect(events).toEqual([
      `ask ${ean(0)}`,
      `answer ${ean(0)}`,
      `ask ${ean(1)}`,
      `answer ${ean(1)}`,
      `ask ${LOOSE}`,
      `answer ${LOOSE}`,
    ]);
    await card.getByText('EUR 480.50').waitFor();
    await page().unroute('**/invoke/affiliate_find_links');
    await shot(page(), 'affiliate-step4-links-en');
  });

  it('creates the briefs and lands back on the first step', async () => {
    await start(['bolcom', 'awin']);
    await propose('sleeve', [0, 1, 2], true);
    const card = page().locator('.proposal-card').first();
    await card.getByRole('button', { name: 'Find alternative buy links' }).click();
    await card.getByText('EUR 480.50').waitFor();
    await card.getByText('https://www.awin1.test/pclick.php?p=1').waitFor();
    await next().click();
    await page().getByText('Ready to create').waitFor();
    await page().getByText('2 alternative buy link(s) attached.').waitFor();
    await shot(page(), 'affiliate-step5-en');
    await button('Create 1 brief(s)').click();
    await notice().getByText('✓ 1 brief(s) added to the content queue and scheduled.').waitFor();
    await page().getByText('Bol.com credentials').waitFor();
    // The button pressed is gone with its step: the focus stays in the screen.
    await expect
      .poll(() =>
        page().evaluate(() => document.getElementById('main')?.contains(document.activeElement)),
      )
      .toBe(true);
    const briefs = (await ok(core, 'list_briefs', {
      status: null,
      siteId: null,
      search: null,
    })) as BriefRow[];
    expect(briefs).toHaveLength(1);
    expect(briefs[0]).toMatchObject({
      title: 'Top 3 Best Laptops 2031',
      focus_keyword: 'best laptops 2031',
      article_type: 'product',
      status: 'pending',
    });
  });

  async function walk(lang: Lang) {
    const p = page();
    const tr = (key: string, params: Record<string, string | number> = {}) =>
      text(lang, key, params);
    // With a second network, step 4 offers the search for other links.
    await start(['bolcom', 'awin'], lang);
    await p
      .getByText(tr('Credentials are stored on this computer, in the site settings.'))
      .waitFor();
    await shot(p, `affiliate-step1-${lang}`);
    await p.getByRole('button', { name: tr('Next'), exact: true }).click();
    await p.getByText(tr('Search or pick a category to see products.')).waitFor();
    await p.getByLabel(tr('Search'), { exact: true }).fill('laptop');
    await p.getByLabel(tr('Search'), { exact: true }).press('Enter');
    await p.getByText(tr('{n} result(s) · page {page}', { n: 60, page: 1 })).waitFor();
    for (let i = 0; i < 4; i++) await cards().nth(i).click();
    await p.getByText(tr('{n} selected', { n: 4 })).waitFor();
    await shot(p, `affiliate-step2-${lang}`);
    await p.getByRole('button', { name: tr('Next'), exact: true }).click();
    await p.getByText(tr('Group into roundup articles')).waitFor();
    await shot(p, `affiliate-step3-${lang}`);
    await p.getByRole('button', { name: tr('Next'), exact: true }).click();
    await p.getByText(tr('Brief {n} · {count} product(s)', { n: 1, count: 4 })).waitFor();
    await p.getByText(tr('Find alternative buy links')).first().waitFor();
    await shot(p, `affiliate-step4-${lang}`);
    await p.getByRole('button', { name: tr('Next'), exact: true }).click();
    await p.getByText(tr('Ready to create')).waitFor();
    await p.getByRole('button', { name: tr('Create {n} brief(s)', { n: 1 }) }).waitFor();
    await shot(p, `affiliate-step5-${lang}`);
  }

  it.each(LANGS.filter((l) => l !== 'en'))('speaks %s at every step', async (lang) => {
    await walk(lang);
  });
});
