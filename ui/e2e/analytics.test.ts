import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startGoogleStub, serviceAccount, type GoogleStub } from './googleStub';
import { startModelStub, type ModelStub } from './modelStub';
import {
  LANGS,
  SLOW,
  addSite,
  ok,
  openScreen,
  shot,
  text,
  until,
  visit,
  type Lang,
} from './screens';
import { openBrowser, startCore, type Browser, type Core } from './support';

const EMAIL = 'quillory-bot@quillory-e2e.iam.gserviceaccount.com';

// The writer's answer: a plain article long enough to pass as one.
const ARTICLE = JSON.stringify({
  content: `<h2>Why it matters</h2>${'<p>Trail shoes grip loose ground and keep feet steady on rocky paths in every season.</p>'.repeat(12)}`,
});

const PLAN = JSON.stringify({
  pillar: {
    title: 'Trail shoes guide',
    focus_keyword: 'trail shoes',
    content_intent: 'informational',
  },
  cluster_articles: [
    { title: 'Trail shoes for beginners', focus_keyword: 'trail shoes beginners' },
    { title: 'Best trail shoes', focus_keyword: 'best trail shoes', content_intent: 'comparison' },
  ],
});

interface ArticleRow {
  id: number;
  title: string;
  slug: string;
  site_id: number;
}

const WRITER = {
  text_provider: 'openai',
  openai_api_key: 'sk-analytics-1',
  keyword_topup: '0',
};

// Alpha with the cluster "Trail shoes guide" written whole: three articles, returned with
// their slugs, which the page paths are made of.
async function writtenAlpha(
  core: Core,
  model: string,
): Promise<{ id: number; articles: ArticleRow[] }> {
  await ok(core, 'save_settings', { values: { ...WRITER, openai_base_url: model } });
  const alpha = await addSite(core, 'Alpha', 'en');
  const topic = (await ok(core, 'save_topic', {
    topic: { site_id: alpha, name: 'Trail shoes', keywords: [] },
  })) as number;
  await ok(core, 'topic_generate_cluster', { id: topic, fromSuggestions: false });
  await until<{ status: string }>(
    core,
    'get_topic',
    { id: topic },
    (t) => t.status === 'generated',
  );
  await ok(core, 'save_pipeline', {
    kind: 'article',
    siteId: alpha,
    steps: [{ id: 'write', type: 'write', label: 'Write the article', enabled: true, config: {} }],
  });
  const briefs = (await ok(core, 'list_briefs', {
    status: null,
    siteId: alpha,
    search: null,
  })) as { id: number }[];
  for (const b of briefs) {
    await ok(core, 'generate_brief', { id: b.id });
    await until<{ brief: { status: string } } | { status: string }>(
      core,
      'get_brief',
      { id: b.id },
      (v) => {
        const status = 'brief' in v ? v.brief.status : v.status;
        return !['pending', 'writing', 'quality_check', 'rewriting'].includes(status);
      },
    );
  }
  const listed = ((await ok(core, 'list_articles')) as ArticleRow[]).filter(
    (a) => a.site_id === alpha,
  );
  const articles = await Promise.all(
    listed.map(async (a) => (await ok(core, 'get_article', { id: a.id })) as ArticleRow),
  );
  return { id: alpha, articles };
}

describe('the analytics screen, served', () => {
  let core: Core;
  let browser: Browser;
  let model: ModelStub;
  let google: GoogleStub;
  let key: string;
  let alpha: number;
  let articles: ArticleRow[] = [];

  const button = (name: string) => browser.page.getByRole('button', { name, exact: true });
  const notice = () => browser.page.locator('.notice');

  beforeAll(async () => {
    const account = serviceAccount(EMAIL);
    key = account.key;
    google = await startGoogleStub(account.publicKey);
    google.domain = 'alpha.test';
    model = await startModelStub();
    model.reply = (body) => (JSON.stringify(body).includes('cluster_articles') ? PLAN : ARTICLE);
    browser = await openBrowser();
  });

  const googleCore = () =>
    startCore({
      base: { google_oauth: google.base, ga4: google.base, search_console: google.base },
    });
  const connect = (c: Core, siteId: number) =>
    ok(c, 'analytics_connect', {
      siteId,
      credentials: key,
      propertyId: '123456789',
      searchConsoleUrl: null,
    });
  // Runs a sync of the site and waits until the job has stored its figures.
  const synced = async (c: Core, siteId: number) => {
    await ok(c, 'analytics_sync', { siteId });
    await until<{ last_sync: unknown; sync_status: string | null }>(
      c,
      'analytics_status',
      { siteId },
      (v) => v.last_sync !== null && v.sync_status !== 'running',
    );
  };

  it('offers only the way to add a site when there is none, asking no status', async () => {
    const own = await googleCore();
    const { page } = browser;
    const statusAsked: string[] = [];
    const asked = (r: { url(): string }) => {
      if (r.url().includes('/invoke/analytics_status')) statusAsked.push(r.url());
    };
    page.on('request', asked);
    try {
      await visit(page, own, 'Analytics');
      await page.getByText('Add a site first.').waitFor();
      await expect.poll(() => page.locator('.analytics').count()).toBe(0);
      await shot(page, 'analytics-no-site-en');
      expect(statusAsked).toEqual([]);
    } finally {
      page.off('request', asked);
      await page.goto('about:blank');
      await own.stop();
    }
  });

  afterAll(async () => {
    await browser?.close();
    await model?.close();
    await google?.close();
  });

  // Alpha, connected and synced, and Beta, not connected, which the tests only read; a test
  // that changes a site's state has a site of its own.
  describe('with two sites', () => {
    beforeAll(async () => {
      core = await googleCore();
      ({ id: alpha, articles } = await writtenAlpha(core, model.base));
      await addSite(core, 'Beta', 'en');
      expect(articles).toHaveLength(3);
      const figures = [
        [1500, 1, 20, 400, 12],
        [100, 0, 4, 90, 8],
        [5, 0, 0, 0, 0],
      ];
      google.pages = [
        ...articles.map((a, i) => ({
          path: `/${a.slug}/`,
          pageviews: figures[i][0],
          conversions: figures[i][1],
          clicks: figures[i][2],
          impressions: figures[i][3],
          position: figures[i][4],
          queries:
            figures[i][3] > 0 ? [`${a.slug.replaceAll('-', ' ')} review`, 'trail running'] : [],
        })),
        {
          path: '/',
          pageviews: 50,
          conversions: 0,
          clicks: 0,
          impressions: 0,
          position: 0,
          queries: [],
        },
      ];
      await connect(core, alpha);
      await synced(core, alpha);
    });

    afterAll(async () => {
      await browser?.page.goto('about:blank');
      await core?.stop();
    });

    // The Analytics screen on a site of its own, not connected.
    const ownSite = async (name: string) => {
      const id = await addSite(core, name, 'en');
      await visit(browser.page, core, 'Analytics');
      await browser.page
        .getByRole('combobox', { name: 'Site', exact: true })
        .selectOption({ label: name });
      await browser.page.getByText('Connect Google Analytics 4').waitFor();
      return id;
    };

    it('shows the refusals of a key that is not JSON or lacks client_email', async () => {
      const { page } = browser;
      await ownSite('Gamma');
      const calls = google.calls.length;
      const area = page.getByRole('textbox', { name: 'Service account JSON' });
      await page.getByRole('textbox', { name: /^GA4 property id/ }).fill(' 123456789 ');
      for (const [typed, refusal] of [
        ['not a key', 'The credentials file is not valid JSON.'],
        [
          '{"type":"service_account","private_key":"x"}',
          'Invalid service account JSON: client_email is missing.',
        ],
      ]) {
        await area.fill(typed);
        await button('Connect').click();
        await notice().getByText(`✗ ${refusal}`).waitFor();
        await expect.poll(() => area.inputValue(), SLOW).toBe(typed);
      }
      expect(google.calls.slice(calls)).toEqual([]);
    });

    // A key that is JSON with an email but no readable private key: the core's failure wraps
    // the reason, and both read in the language chosen.
    it.each(['nl', 'es'] as const)(
      'tells a private key it cannot read wholly in %s',
      async (lang) => {
        const { page } = browser;
        const name = `Unreadable ${lang}`;
        await addSite(core, name, 'en');
        await visit(page, core, 'Analytics', lang);
        await page
          .getByRole('combobox', { name: text(lang, 'Site'), exact: true })
          .selectOption({ label: name });
        await page.getByText(text(lang, 'Connect Google Analytics 4')).waitFor();
        await page
          .getByRole('textbox', { name: text(lang, 'GA4 property id'), exact: false })
          .fill('123456789');
        await page.getByRole('textbox', { name: text(lang, 'Service account JSON') }).fill(
          JSON.stringify({
            type: 'service_account',
            client_email: EMAIL,
            private_key: '-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n',
          }),
        );
        await button(text(lang, 'Connect')).click();
        const reason = text(
          lang,
          'The private key could not be read (expected an RSA private key in PEM form)',
        );
        const told = text(lang, 'Could not read the service account private key: {error}', {
          error: reason,
        });
        await notice().getByText(`✗ ${told}`, { exact: true }).waitFor();
      },
    );

    it('connects against the Google stubs and never shows the key again', async () => {
      const { page } = browser;
      await ownSite('Delta');
      const calls = google.calls.length;
      await page.getByRole('textbox', { name: /^GA4 property id/ }).fill(' 123456789 ');
      const area = page.getByRole('textbox', { name: 'Service account JSON' });
      await area.fill('   ');
      await expect.poll(() => button('Connect').isDisabled()).toBe(true);
      await area.fill(key);
      await button('Connect').click();
      await notice().getByText('✓ Connected').waitFor();
      await page.getByText('Google Analytics 4 connected').waitFor();
      await page.getByText(EMAIL).waitFor();
      await page.getByText('123456789', { exact: true }).waitFor();
      await page.getByText('· Search Console: auto from domain').waitFor();
      await page.getByText(`${'Last sync:'} never`).waitFor();
      // The connection's own test asks for one figure without dimensions; the scheduler may
      // start the first sync of the site just connected meanwhile, whose reports ask for more.
      const report = google.calls
        .slice(calls)
        .filter((c) => c.path === '/v1beta/properties/123456789:runReport')
        .filter((c) => (c.body as { dimensions?: unknown }).dimensions === undefined);
      expect(report).toHaveLength(1);
      expect(report[0].authorization).toBe('Bearer ya29.e2e-token');
      await expect.poll(() => page.content()).not.toContain('BEGIN PRIVATE KEY');
    });

    it('tests the connection and lists the properties', async () => {
      const { page } = browser;
      await visit(page, core, 'Analytics');
      await button('Test connection').click();
      await notice().getByText('✓ Test finished').waitFor();
      await page.locator('.ok-box', { hasText: 'GA4:' }).getByText('OK').waitFor();
      await page
        .locator('.ok-box', { hasText: 'Search Console:' })
        .getByText('OK (sc-domain:alpha.test)')
        .waitFor();
      await expect
        .poll(() => page.locator('.property-list li').allTextContents())
        .toEqual(['sc-domain:alpha.test (siteOwner)', 'https://alpha.test/ (siteRestrictedUser)']);
      await shot(page, 'analytics-test-en');
    });

    it('keeps "Sync now" disabled while the sync runs, also after coming back', async () => {
      const { page } = browser;
      // A program of its own, whose Alpha is written and connected but never synced; its
      // pages are the ones the stub reports.
      const own = await googleCore();
      const release = google.hold();
      try {
        const mine = await writtenAlpha(own, model.base);
        expect(mine.articles.map((a) => a.slug).sort()).toEqual(articles.map((a) => a.slug).sort());
        await connect(own, mine.id);
        await visit(page, own, 'Analytics');
        await page.getByText('Google Analytics 4 connected').waitFor();
        await button('Sync now').click();
        await notice().getByText('✓ Sync started (last 7 days)').waitFor();
        const syncing = button('Syncing…');
        await syncing.waitFor();
        await expect.poll(() => syncing.isDisabled()).toBe(true);
        await page.locator('.analytics .pill', { hasText: 'writing' }).waitFor();
        await openScreen(page, 'Articles');
        await openScreen(page, 'Analytics');
        await syncing.waitFor();
        await expect.poll(() => syncing.isDisabled()).toBe(true);
        await page
          .getByText(
            'No analytics data for this period yet. Connect Google Analytics and run a sync.',
          )
          .waitFor();
        release();
        await page.locator('.analytics .pill', { hasText: 'done' }).waitFor({ timeout: 60_000 });
        await button('Sync now').waitFor();
        await expect.poll(() => button('Sync now').isDisabled()).toBe(false);
        await page
          .getByText('28 GA4 rows, 14 SC rows (ok), 21 matched to articles', { exact: false })
          .waitFor();
        // The job's "data-changed" brought the reports without any click.
        await page.locator('.metric-card', { hasText: 'Pageviews' }).getByText('11.6K').waitFor();
      } finally {
        release();
        await page.goto('about:blank');
        await own.stop();
      }
    });

    it('renders the seeded overview', async () => {
      const { page } = browser;
      await visit(page, core, 'Analytics');
      await page.locator('.metric-card', { hasText: 'Pageviews' }).getByText('11.6K').waitFor();
      const card = (label: string) =>
        page.locator('.metric-card', { hasText: label }).locator('.metric-value');
      await expect.poll(() => card('Conversions').textContent()).toBe('7');
      await expect.poll(() => card('Clicks (search)').textContent()).toBe('168');
      await expect.poll(() => card('Impressions').textContent()).toBe('3,430');
      await page.getByText('Change is relative to the previous 30 days.').waitFor();
      // Every day of the 30-day window is drawn, the days without figures too.
      const [bars, lines] = [0, 1].map((i) => page.locator('.day-chart').nth(i));
      await expect.poll(() => bars.locator('rect').count()).toBe(30);
      await expect.poll(() => lines.locator('polyline').count()).toBe(2);
      await expect
        .poll(() => lines.locator('polyline').first().getAttribute('points'))
        .toMatch(/^(\S+ ){29}\S+$/);
      await lines.getByRole('button', { name: 'Show as table' }).click();
      await expect.poll(() => lines.locator('tbody tr').count()).toBe(30);
      await expect
        .poll(() => lines.locator('thead th').allTextContents())
        .toEqual(['Date', 'Clicks', 'Impressions']);
      await lines.getByRole('button', { name: 'Show as chart' }).click();
      const top = page.locator('.report-section', { hasText: 'Top articles' }).locator('tbody tr');
      await expect.poll(() => top.count()).toBe(3);
      await expect
        .poll(async () => {
          const first = await top.first().locator('td').allTextContents();
          return [first[0], ...first.slice(2)];
        })
        .toEqual([articles[0].title, '10.5K', '8,400', '140', '2,800', '12.0']);
      const pages = page.locator('.report-section', { hasText: 'Top pages' }).locator('tbody tr');
      await expect.poll(() => pages.count()).toBe(4);
      const changes = page
        .locator('.report-section', { hasText: 'Position changes' })
        .locator('tbody tr');
      await expect
        .poll(() => changes.filter({ hasText: articles[1].title }).locator('td').allTextContents())
        .toEqual([articles[1].title, '8.0', '—', 'new']);
      await shot(page, 'analytics-overview-en');
      await page.locator('.report-section', { hasText: 'Top pages' }).scrollIntoViewIfNeeded();
      await shot(page, 'analytics-overview-tables-en');
    });

    it('opens the article report with its own window', async () => {
      const { page } = browser;
      await visit(page, core, 'Analytics');
      await page
        .locator('.report-section', { hasText: 'Top articles' })
        .getByRole('button', { name: articles[0].title })
        .click();
      const win = page.getByRole('dialog');
      await win.getByRole('heading', { name: articles[0].title }).waitFor();
      await expect
        .poll(() => win.getByRole('button', { name: '90d' }).getAttribute('aria-pressed'))
        .toBe('true');
      await win.getByText('cluster: Trail shoes guide', { exact: false }).waitFor();
      await win.locator('.metric-card', { hasText: 'Pageviews' }).getByText('10.5K').waitFor();
      await expect
        .poll(() =>
          win.locator('.report-section', { hasText: 'Search queries' }).locator('tbody tr').count(),
        )
        .toBe(2);
      await expect
        .poll(() =>
          win.locator('.report-section', { hasText: 'Daily metrics' }).locator('tbody tr').count(),
        )
        .toBe(7);
      await win.getByRole('button', { name: '7d' }).click();
      await expect
        .poll(() => win.getByRole('button', { name: '7d' }).getAttribute('aria-pressed'), SLOW)
        .toBe('true');
      await win.locator('.metric-card', { hasText: 'Pageviews' }).waitFor();
      await shot(page, 'analytics-article-en');
      await page.keyboard.press('Escape');
      await win.waitFor({ state: 'detached' });
    });

    it('shows the cluster return and hands over from the cluster to an article', async () => {
      const { page } = browser;
      await visit(page, core, 'Analytics');
      await page.getByRole('tab', { name: 'Cluster ROI' }).click();
      const row = page.locator('.report-table tbody tr', { hasText: 'Trail shoes guide' });
      await row.waitFor();
      const cells = () => row.locator('td').allTextContents();
      await expect
        .poll(async () => (await cells()).slice(0, 7))
        .toEqual(['Trail shoes guide', '3', '11.2K', '168', '7', 'EUR 0.30', 'EUR 175.00']);
      await expect.poll(async () => (await cells())[7]).toMatch(/^5,?8[\d,]*(\.\d+)?%$/);
      await shot(page, 'analytics-roi-en');
      await row.click();
      const win = page.getByRole('dialog');
      await win.getByRole('heading', { name: 'Trail shoes guide' }).waitFor();
      await win.locator('.metric-card', { hasText: 'Revenue' }).getByText('EUR 175.00').waitFor();
      await expect
        .poll(() =>
          win
            .locator('.report-section', { hasText: 'Article performance' })
            .locator('tbody tr')
            .count(),
        )
        .toBe(3);
      await shot(page, 'analytics-cluster-en');
      await win.getByRole('button', { name: articles[1].title }).click();
      await page.getByRole('dialog').getByRole('heading', { name: articles[1].title }).waitFor();
      await expect.poll(() => page.getByRole('dialog').count()).toBe(1);
      await page.keyboard.press('Escape');
      await page.getByRole('tab', { name: 'Overview' }).click();
    });

    it("fills the ROI form with each site's own settings", async () => {
      const { page } = browser;
      const epsilon = await addSite(core, 'Epsilon', 'en');
      await ok(core, 'analytics_set_roi_config', {
        siteId: epsilon,
        conversionValue: 40,
        costPerArticle: 1.5,
        costPerPillar: 3,
        currency: 'USD',
      });
      await visit(page, core, 'Analytics');
      const values = () =>
        Promise.all(
          ['Conversion value', 'Cost / article', 'Cost / pillar', 'Currency'].map((l) =>
            page.getByLabel(l, { exact: true }).inputValue(),
          ),
        );
      await page.getByText('ROI settings', { exact: true }).click();
      await expect.poll(() => values()).toEqual(['25', '0.05', '0.2', 'EUR']);
      await page
        .getByRole('combobox', { name: 'Site', exact: true })
        .selectOption({ label: 'Epsilon' });
      await page.getByText('Connect Google Analytics 4').waitFor();
      await expect.poll(values, SLOW).toEqual(['40', '1.5', '3', 'USD']);
      // An emptied number field is saved as 0.
      await page.getByLabel('Cost / article', { exact: true }).fill('');
      await page.getByLabel('Currency', { exact: true }).fill('GBP');
      await button('Save').click();
      await notice().getByText('✓ ROI settings saved').waitFor();
      const saved = (await ok(core, 'analytics_status', { siteId: epsilon })) as {
        roi_config: unknown;
      };
      expect(saved.roi_config).toEqual({
        conversion_value: 40,
        cost_per_article: 0,
        cost_per_pillar: 3,
        currency: 'GBP',
      });
      await expect.poll(values, SLOW).toEqual(['40', '0', '3', 'GBP']);
      await page
        .getByRole('combobox', { name: 'Site', exact: true })
        .selectOption({ label: 'Alpha' });
      await expect.poll(values, SLOW).toEqual(['25', '0.05', '0.2', 'EUR']);
    });

    it('changes nothing when the disconnect question is declined', async () => {
      const { page } = browser;
      await visit(page, core, 'Analytics');
      await page.getByText('Google Analytics 4 connected').waitFor();
      const before = await notice().allTextContents();
      await button('Disconnect').click();
      const ask = page.locator('.dialog');
      await ask
        .getByText('Disconnect Google Analytics for this site? Stored metrics are kept.')
        .waitFor();
      await ask.getByRole('button', { name: 'Cancel' }).click();
      await ask.waitFor({ state: 'detached' });
      await expect.poll(() => notice().allTextContents()).toEqual(before);
      const status = (await ok(core, 'analytics_status', { siteId: alpha })) as {
        connected: boolean;
      };
      expect(status.connected).toBe(true);
      await page.getByText('Google Analytics 4 connected').waitFor();
    });

    it.each(LANGS)('speaks %s', async (lang: Lang) => {
      const { page } = browser;
      await visit(page, core, 'Analytics', lang);
      await page.getByText(text(lang, 'Google Analytics 4 connected')).waitFor();
      await page
        .getByText(text(lang, 'Change is relative to the previous {days} days.', { days: 30 }))
        .waitFor();
      await page.getByRole('button', { name: '7d' }).click();
      await page
        .getByText(text(lang, 'Change is relative to the previous {days} days.', { days: 7 }))
        .waitFor();
      await page.getByText(text(lang, 'Top articles')).waitFor();
      await shot(page, `analytics-connected-${lang}`);
      await page.getByRole('tab', { name: text(lang, 'Cluster ROI') }).click();
      await page
        .getByText(
          text(
            lang,
            'Cost = pillars × pillar cost + other articles × article cost. Revenue = conversions × conversion value (see ROI settings).',
          ),
        )
        .waitFor();
      await shot(page, `analytics-roi-${lang}`);
      await page.locator('.report-table tbody tr').first().click();
      await page.getByRole('dialog').getByText(text(lang, 'Intent breakdown')).waitFor();
      await shot(page, `analytics-cluster-${lang}`);
      await page.getByRole('dialog').locator('.link-button').first().click();
      await page.getByRole('dialog').getByText(text(lang, 'Search queries')).waitFor();
      await shot(page, `analytics-article-${lang}`);
      await page.keyboard.press('Escape');
      await page.getByRole('tab', { name: text(lang, 'Overview') }).click();
      await page
        .getByRole('combobox', { name: text(lang, 'Site'), exact: true })
        .selectOption({ label: 'Beta' });
      await page.getByText(text(lang, 'Connect Google Analytics 4')).waitFor();
      await page
        .getByText(
          text(
            lang,
            'No analytics data for this period yet. Connect Google Analytics and run a sync.',
          ),
        )
        .waitFor();
      await page.getByText(text(lang, 'ROI settings'), { exact: true }).click();
      await shot(page, `analytics-not-connected-${lang}`);
      await page.getByRole('tab', { name: text(lang, 'Cluster ROI') }).click();
      await page.getByText(text(lang, 'No clusters for this site yet.')).waitFor();
      await shot(page, `analytics-not-connected-roi-${lang}`);
      await page.getByRole('tab', { name: text(lang, 'Overview') }).click();
    });
  });
});
