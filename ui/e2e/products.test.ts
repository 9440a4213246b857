import { execFileSync } from 'node:child_process';
import { createHmac } from 'node:crypto';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startBolPrices, type NetworkStub } from './affiliateStubs';
import { startModelStub, type ModelStub } from './modelStub';
import { LANGS, addSite, ok, shot, text, until, visit } from './screens';
import { openBrowser, startCore, type Browser, type Core } from './support';
import { startStub } from './websites';

interface BriefRow {
  id: number;
  title: string;
  focus_keyword: string;
  article_type: string;
}

interface HistoryRow {
  ean: string;
  provider: string;
  price: number;
  fetched_at: string;
}

interface ProductArticle {
  id: number;
  title: string;
  last_checked: string | null;
}

// The tracked product and its price at bol.com now; the page still shows the old one.
const EAN = '8712345678906';
const NEW_PRICE = 54.5;

describe('the product pages, served', () => {
  let core: Core;
  let browser: Browser;
  let model: ModelStub;
  let bol: NetworkStub;
  let site = 0;

  beforeAll(async () => {
    model = await startModelStub();
    // Every writer answer is the same short article.
    model.reply = () =>
      JSON.stringify({
        title: 'Best mice',
        content: `<h2>Mice</h2><p>${'A mouse for every desk and every hand. '.repeat(40)}</p>`,
        meta_title: 'Best mice',
        meta_description: 'The best mice.',
        excerpt: '',
        faq_items: [],
      });
    bol = await startBolPrices({ [EAN]: NEW_PRICE });
    browser = await openBrowser();
  });

  // Each test has its own program: the product pages and their price runs span all sites.
  beforeEach(async () => {
    core = await startCore({ base: { bolcom: bol.base } });
    await ok(core, 'save_settings', {
      values: {
        text_provider: 'openai',
        openai_api_key: 'sk-products-1',
        openai_base_url: model.base,
      },
    });
  });

  afterEach(async () => {
    await core?.stop();
  });

  afterAll(async () => {
    await browser?.close();
    await model?.close();
    await bol?.close();
  });

  // The site Alpha with its category Mice.
  const alpha = async () => {
    site = await addSite(core, 'Alpha', 'en');
    await ok(core, 'save_category', { category: { site_id: site, name: 'Mice', description: '' } });
  };
  // Writes the product page "Best mice" of Alpha with a pipeline that only writes it.
  const step = (type: string) => ({ id: type, type, label: type, enabled: true, config: {} });
  const writeBestMice = async () => {
    const id = (await ok(core, 'product_page_create', {
      siteId: site,
      title: 'Best mice',
      focusKeyword: 'best mice',
      secondaryKeywords: [],
      productNames: ['Acme X1'],
      categoryId: null,
    })) as number;
    await ok(core, 'save_pipeline', {
      kind: 'product',
      siteId: null,
      steps: [step('write'), step('clean_html')],
    });
    await ok(core, 'generate_brief', { id });
    return id;
  };

  const page = () => browser.page;
  const notice = () => page().locator('.page > .notice');
  // The first of a name: the empty list repeats the header's "+ New product page".
  const button = (name: string) => page().getByRole('button', { name, exact: true }).first();
  const win = () => page().getByRole('dialog');

  it('offers no new page without a site', async () => {
    await visit(page(), core, 'Product pages');
    await page().getByText('No product pages yet. Create one to start tracking prices.').waitFor();
    await expect.poll(() => button('+ New product page').isDisabled()).toBe(true);
    await shot(page(), 'products-no-site-en');
  });

  it('queues a product page, keeping the window open on a refusal', async () => {
    await alpha();
    await visit(page(), core, 'Product pages');
    await button('+ New product page').click();
    await win()
      .getByLabel(/^Page title/)
      .fill('   ');
    await win().getByLabel('Focus keyword').fill('best mice');
    const names = win().getByLabel('Product names (0/15)');
    await names.fill('Acme X1');
    await names.press(',');
    await win().getByText('Product names (1/15)').waitFor();
    await expect.poll(() => button('Create').isDisabled()).toBe(true);
    await win()
      .getByLabel(/^Page title/)
      .fill('Best mice');
    await win().getByLabel('Secondary keywords (0/20)').fill('wireless mouse');
    await win().getByLabel('Secondary keywords (0/20)').press('Enter');
    await win().getByLabel('Category').selectOption({ label: 'Mice' });
    await shot(page(), 'products-new-page-en');

    // A name over 255 characters is the core's to refuse.
    await win().getByLabel('Product names (1/15)').fill('x'.repeat(300));
    await win().getByLabel('Product names (1/15)').press('Enter');
    await button('Create').click();
    // The refusal shows in the window, where Create was pressed.
    await win().getByText(/^✗ /).waitFor();
    await expect.poll(() => win().count()).toBe(1);
    await win()
      .getByRole('button', { name: `× ${'x'.repeat(300)}` })
      .click();

    await button('Create').click();
    await notice().getByText('✓ Product page queued').waitFor();
    await expect.poll(() => win().count()).toBe(0);
    await page().getByText('In the queue').waitFor();
    await page()
      .locator('li', { hasText: 'Best mice' })
      .getByText('best mice ·', { exact: false })
      .waitFor();
    const briefs = (await ok(core, 'product_briefs_list', { siteId: site })) as BriefRow[];
    expect(briefs.map((b) => b.title)).toEqual(['Best mice']);
    // The form starts empty again.
    await button('+ New product page').click();
    await expect
      .poll(() =>
        win()
          .getByLabel(/^Page title/)
          .inputValue(),
      )
      .toBe('');
    await win().getByRole('button', { name: 'Cancel' }).click();
  });

  it('drops the category of one site when another is chosen, and sends what it shows', async () => {
    await alpha();
    const beta = await addSite(core, 'Beta', 'en');
    await ok(core, 'save_category', {
      category: { site_id: beta, name: 'Keyboards', description: '' },
    });
    await visit(page(), core, 'Product pages');
    await button('+ New product page').click();
    await win()
      .getByLabel(/^Page title/)
      .fill('Best keyboards');
    await win().getByLabel('Focus keyword').fill('best keyboards');
    await win().getByLabel('Product names (0/15)').fill('Acme K1');
    await win().getByLabel('Product names (0/15)').press('Enter');
    await win().getByLabel('Category').selectOption({ label: 'Mice' });
    await win().getByRole('button', { name: 'Cancel' }).click();

    await page().getByLabel('Site', { exact: true }).selectOption({ label: 'Beta' });
    await button('+ New product page').click();
    const category = win().getByLabel('Category');
    await expect.poll(() => category.inputValue()).toBe('');
    // Every option shown can be chosen, "None" again too.
    await category.selectOption({ label: 'Keyboards' });
    await category.selectOption({ label: 'None' });
    await button('Create').click();
    await notice().getByText('✓ Product page queued').waitFor();
    const [brief] = (await ok(core, 'product_briefs_list', { siteId: beta })) as BriefRow[];
    const stored = (await ok(core, 'get_brief', { id: brief.id })) as {
      brief: { brief_content: string };
    };
    expect(JSON.parse(stored.brief.brief_content)).toMatchObject({ blog_category_id: null });
  });

  it('lists a written product page, never checked, with an empty history', async () => {
    await alpha();
    await visit(page(), core, 'Product pages');
    await writeBestMice();
    const row = page().locator('tr', { hasText: 'Best mice' });
    await row.getByText('never').waitFor();
    await row.getByText('Alpha').waitFor();
    await row.getByRole('button', { name: 'History (0)' }).click();
    await win().getByText('Price history: Best mice').waitFor();
    await win().getByText('No prices recorded yet.').waitFor();
    await shot(page(), 'products-history-en');
    await win().getByRole('button', { name: 'Close' }).click();
    // Written, the brief has left the queue; another one waits there.
    await ok(core, 'product_page_create', {
      siteId: site,
      title: 'Best keyboards',
      focusKeyword: 'best keyboards',
      secondaryKeywords: [],
      productNames: ['Bolt K2'],
      categoryId: null,
    });
    await page().locator('li', { hasText: 'Best keyboards' }).waitFor();
    await expect.poll(() => page().locator('li', { hasText: 'Best mice' }).count()).toBe(0);
  });

  it('checks prices at once and says how it went', async () => {
    await alpha();
    await writeBestMice();
    await visit(page(), core, 'Product pages');
    await button('Check prices now').click();
    await notice()
      .getByText(/^✓ Prices checked: \d+ updated, \d+ skipped, \d+ failed$/)
      .waitFor();
    await expect.poll(() => button('Check prices now').isEnabled()).toBe(true);
  });

  it.each(LANGS)('speaks %s', async (lang) => {
    const p = page();
    await alpha();
    await writeBestMice();
    await until<ProductArticle[]>(core, 'product_articles_list', { siteId: site }, (rows) =>
      rows.some((r) => r.title === 'Best mice'),
    );
    await ok(core, 'product_page_create', {
      siteId: site,
      title: 'Best keyboards',
      focusKeyword: 'best keyboards',
      secondaryKeywords: [],
      productNames: ['Bolt K2'],
      categoryId: null,
    });
    await visit(p, core, 'Product pages', lang);
    await p.getByRole('heading', { name: text(lang, 'In the queue') }).waitFor();
    for (const key of ['Check prices now', '+ New product page'])
      await p
        .getByRole('button', { name: text(lang, key), exact: true })
        .first()
        .waitFor();
    await shot(p, `products-${lang}`);
    await p
      .getByRole('button', { name: text(lang, '+ New product page') })
      .first()
      .click();
    await win().getByText(text(lang, '1 to 15 products')).waitFor();
    await win().getByText(text(lang, 'Press Enter or comma to add')).waitFor();
    await shot(p, `products-new-page-${lang}`);
    await win()
      .getByRole('button', { name: text(lang, 'Cancel') })
      .click();
    await p.getByRole('button', { name: `${text(lang, 'History')} (0)` }).click();
    await win()
      .getByText(text(lang, 'Price history: {title}', { title: 'Best mice' }))
      .waitFor();
    await win().getByText(text(lang, 'No prices recorded yet.')).waitFor();
    await shot(p, `products-history-${lang}`);
    await win()
      .getByRole('button', { name: text(lang, 'Close') })
      .click();
  });

  it('checks a live page at bol.com, sends the new price and lists it in local time', async () => {
    const wp = await startStub(() => ({
      status: 200,
      headers: { 'Content-Type': 'application/json' },
      // The plug-in's own answer to a price update.
      body: '{"updated":true,"wordpress_post_id":42}',
    }));
    const cdp = await browser.context.newCDPSession(page());
    const before = bol.received.length;
    try {
      const beta = (await ok(core, 'save_site', {
        site: {
          name: 'Beta',
          domain: 'beta.test',
          language: 'en',
          wordpress_url: wp.base,
          api_key: 'wp-price-key',
        },
      })) as number;
      await ok(core, 'affiliate_save_credentials', {
        siteId: beta,
        provider: 'bolcom',
        creds: { client_id: 'bol-id', client_secret: 'bol-secret' },
      });
      // A product page published yesterday as post 42 with one tracked bol.com offer, written
      // into the store as publishing would have left it.
      const links = { [EAN]: { bolcom: { price: 59.99, currency: 'EUR', url: 'https://x.test' } } };
      const content = JSON.stringify({ affiliate_links: links });
      execFileSync('sqlite3', [
        join(core.dataDir, 'quillory.db'),
        '.timeout 5000',
        `INSERT INTO briefs (site_id, title, focus_keyword, article_type, status, brief_content)
           VALUES (${beta}, 'Best headsets', 'best headsets', 'product', 'published', '${content}');
         INSERT INTO articles (site_id, brief_id, title, article_type, status, wordpress_post_id,
           published_at) VALUES (${beta}, last_insert_rowid(), 'Best headsets', 'product',
           'published', '42', datetime('now', '-1 day'));
         UPDATE briefs SET article_id=last_insert_rowid() WHERE title='Best headsets';`,
      ]);

      // Kathmandu is 5:45 ahead of UTC, so no stored time reads the same there.
      const zone = 'Asia/Kathmandu';
      await cdp.send('Emulation.setTimezoneOverride', { timezoneId: zone });
      await visit(page(), core, 'Product pages');
      await page().getByLabel('Site', { exact: true }).selectOption({ label: 'Beta' });
      const row = page().locator('tr', { hasText: 'Best headsets' });
      await row.getByText('never').waitFor();

      await button('Check prices now').click();
      await notice().getByText('✓ Prices checked: 1 updated, 0 skipped, 0 failed').waitFor();
      const asked = bol.received.slice(before).filter((r) => r.method === 'GET');
      expect(asked.map((r) => r.path)).toEqual([`/marketing/catalog/v1/products/${EAN}`]);
      expect(asked[0].headers.authorization).toBe('Bearer bol-token');
      // The changed price went to the site's price route, signed with the site's key over the
      // time, the post and the body.
      expect(wp.seen.map((r) => `${r.method} ${r.path}`)).toEqual([
        'POST /wp-json/quillory/v1/update-prices/42',
      ]);
      const [push] = wp.seen;
      const stamp = String(push.headers['x-quillory-timestamp']);
      expect(stamp).toMatch(/^\d+$/);
      expect(push.headers['x-webhook-signature']).toBe(
        createHmac('sha256', 'wp-price-key').update(`${stamp}.42.${push.body}`).digest('hex'),
      );
      const sent = JSON.parse(push.body) as { affiliate_links: typeof links };
      expect(sent.affiliate_links[EAN].bolcom.price).toBe(NEW_PRICE);

      const articles = (await ok(core, 'product_articles_list', {
        siteId: beta,
      })) as ProductArticle[];
      const [history] = (await ok(core, 'product_price_history', {
        articleId: articles[0].id,
      })) as HistoryRow[];
      // The stored UTC time as the browser writes it in the emulated zone, and in UTC.
      const shown = (at: string) =>
        page().evaluate(
          ([stamp, tz]) => {
            const when = new Date(`${stamp.replace(' ', 'T')}Z`);
            const form = (timeZone: string) =>
              new Intl.DateTimeFormat('nl-NL', {
                dateStyle: 'medium',
                timeStyle: 'short',
                timeZone,
              }).format(when);
            return { local: form(tz), utc: form('UTC') };
          },
          [at, zone],
        );
      const fetched = await shown(history.fetched_at);
      expect(fetched.local).not.toBe(fetched.utc);
      await row.getByText((await shown(articles[0].last_checked!)).local).waitFor();

      await row.getByRole('button', { name: 'History (1)' }).click();
      await win().getByText('Price history: Best headsets').waitFor();
      await expect
        .poll(() => win().locator('tbody tr').locator('td').allTextContents())
        .toEqual([fetched.local, EAN, 'bolcom', 'EUR 54.50']);
      await shot(page(), 'products-history-rows-en');
      await win().getByRole('button', { name: 'Close' }).click();
    } finally {
      await cdp.send('Emulation.setTimezoneOverride', { timezoneId: '' });
      await cdp.detach();
      await wp.close();
    }
  });
});
