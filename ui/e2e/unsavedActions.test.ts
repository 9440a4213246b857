import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { addSite, answerDiscard, openScreen, text, visit, type Lang } from './screens';
import { addBriefs, chromiumForFile, startWriter, writeBrief, type Writer } from './support';

const QUESTION = 'You have unsaved changes. Leave without saving?';

const prose = Array.from({ length: 60 }, (_, i) => `Tents keep campers dry on trail ${i}.`);
const ARTICLE = {
  title: 'Best tents',
  content: `<h2>Intro</h2><p>See <a href="https://example.org/tents">the tent test</a>. ${prose.join(' ')}</p>`,
  meta_title: 'Best tents guide',
  meta_description: 'All about tents.',
  excerpt: '',
  faq_items: [],
};

// Answers the page's call of a core command with `body` instead of the core.
async function answer(page: Page, cmd: string, body: unknown) {
  await page.route(`**/invoke/${cmd}`, (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(body) }),
  );
}

const NETWORKS = [
  {
    id: 'bolcom',
    label: 'Bol.com',
    signup_url: 'https://partner.bol.com',
    fields: [
      { key: 'client_id', label: 'Client ID', type: 'text' },
      { key: 'country', label: 'Marketplace', type: 'select', options: { nl: 'NL', be: 'BE' } },
    ],
    required: ['client_id'],
  },
  {
    id: 'awin',
    label: 'Awin',
    signup_url: 'https://awin.com',
    fields: [{ key: 'api_key', label: 'API Key', type: 'text' }],
    required: ['api_key'],
  },
];
const PRODUCTS = Array.from({ length: 3 }, (_, i) => ({
  ean: `871000000000${i}`,
  title: `Tent ${i}`,
  description: null,
  price: 100 + i,
  currency: 'EUR',
  url: `https://shop.example/tent-${i}`,
  image_url: null,
  rating: null,
  rating_count: null,
  brand: 'Trail',
  category: null,
}));
const CLUSTER = { id: 7, name: 'Tents', site_id: 1, site_name: 'Alpha', brief_count: 1 };
const SESSION_ROW = {
  id: 3,
  seeds: ['tent'],
  site_name: 'Alpha',
  language: 'en',
  country: 'nl',
  keyword_count: 1,
  cluster_count: 1,
  created_at: '2031-05-14 10:00:00',
  status: 'done',
  error: null,
};
const SESSION = {
  session: { ...SESSION_ROW, keywords_discovered: 1 },
  in_progress: false,
  stats: { total_keywords: 1, avg_score: 50, clusters_count: 1 },
  score_distribution: { excellent: 0, good: 1, average: 0, low: 0 },
  clusters: [
    {
      id: 9,
      name: 'Tent guides',
      description: '',
      cluster_type: 'informational',
      avg_opportunity_score: 50,
      keywords_count: 1,
      suggested_pillar_keyword: 'tent',
      topic_id: null,
      topic_name: null,
    },
  ],
  categories: [{ id: 1, name: 'Gear' }],
  keywords: [],
  total: 0,
  page_size: 50,
};

// One program for the file: the sites Alpha (with a written article holding an outside
// link) and Beta. Each row has a page of its own, opened on its screen, and ends by
// expecting the question or not.
describe('typed work and the actions that would drop it, served', () => {
  const chromium = chromiumForFile();
  let writer: Writer;

  beforeAll(async () => {
    writer = await startWriter({ provider: 'anthropic', article: ARTICLE });
    const briefs = await addBriefs(writer.core, writer.siteId, 'tent | Best tents');
    await writeBrief(writer.core, briefs['Best tents']);
    await addSite(writer.core, 'Beta', 'en');
  });

  afterAll(async () => {
    await writer?.stop();
  });

  const asks = async (page: Page, lang: Lang = 'en') =>
    page
      .locator('.dialog')
      .getByText(text(lang, QUESTION))
      .waitFor({ timeout: 10_000 })
      .then(
        () => true,
        () => false,
      );
  // Leaves by the sidebar: the question, or the other screen at once.
  const leaves = async (page: Page, lang: Lang = 'en') => {
    await openScreen(page, text(lang, 'Dashboard'));
    const shown = await Promise.race([
      page
        .locator('.dialog')
        .waitFor()
        .then(() => 'question'),
      page
        .locator('main h1', { hasText: text(lang, 'Dashboard') })
        .waitFor()
        .then(() => 'left'),
    ]);
    return shown === 'question';
  };
  const field = (page: Page, label: string) => page.getByLabel(label, { exact: true });
  const button = (page: Page, name: string) => page.getByRole('button', { name, exact: true });
  const openArticle = async (page: Page) => {
    await button(page, 'Open').click();
    await field(page, 'Title').waitFor();
  };
  const escape = async (page: Page) => {
    await page.keyboard.press('Escape');
    return asks(page);
  };

  // [what, screen, language, what the row does and expects]
  const rows: [string, string, Lang, (page: Page) => Promise<void>][] = [
    [
      'a key and a property id typed, then the ROI settings saved: leaving asks',
      'Analytics',
      'en',
      async (p) => {
        await p
          .getByRole('textbox', { name: 'Service account JSON' })
          .fill('{"type":"service_account"}');
        await field(p, 'GA4 property id').fill('123456789');
        await p.locator('.roi-settings summary').click();
        await button(p, 'Save').click();
        await p.locator('main .notice').getByText('✓ ROI settings saved').waitFor();
        await expect.poll(() => field(p, 'GA4 property id').inputValue()).toBe('123456789');
        expect(await leaves(p)).toBe(true);
      },
    ],
    [
      'a conversion value typed, then another site picked: asks, and offers nothing typed for the other site',
      'Analytics',
      'en',
      async (p) => {
        await field(p, 'GA4 property id').fill('123456789');
        await p.locator('.roi-settings summary').click();
        await field(p, 'Conversion value').fill('42');
        await p.locator('.site-picker').selectOption({ label: 'Beta' });
        expect(await asks(p)).toBe(true);
        await answerDiscard(p, 'OK');
        await expect.poll(() => field(p, 'GA4 property id').inputValue()).toBe('');
      },
    ],
    [
      'a rule typed, then another site picked: asks, Cancel keeps the rule where it was typed, and leaving asks',
      'Learned rules',
      'en',
      async (p) => {
        const rule = field(p, 'Add your own rule');
        await rule.fill('Open every article with a concrete example.');
        await p.locator('.site-picker').selectOption({ label: 'Beta' });
        await answerDiscard(p, 'Cancel');
        await expect.poll(() => p.locator('.site-picker').inputValue()).toBe('');
        await expect
          .poll(() => rule.inputValue())
          .toBe('Open every article with a concrete example.');
        expect(await leaves(p)).toBe(true);
      },
    ],
    [
      'text pasted into the library, then the other kind of document chosen: asks, and Cancel keeps it',
      'Library',
      'en',
      async (p) => {
        await p.getByText('…or paste text').click();
        const text = p.locator('.paste-form textarea');
        await text.fill('Tents keep campers dry.');
        await p.getByRole('tab', { name: 'Style & tone' }).click();
        await answerDiscard(p, 'Cancel');
        await expect
          .poll(() => p.getByRole('tab', { name: 'Knowledge' }).getAttribute('aria-selected'))
          .toBe('true');
        await expect.poll(() => text.inputValue()).toBe('Tents keep campers dry.');
      },
    ],
    [
      'credentials typed, then another network chosen: asks',
      'Affiliate import',
      'en',
      async (p) => {
        await field(p, 'Client ID *').fill('bol-id');
        await p.getByLabel(/^Affiliate network/).selectOption('awin');
        expect(await asks(p)).toBe(true);
        await answerDiscard(p, 'Cancel');
        await expect.poll(() => field(p, 'Client ID *').inputValue()).toBe('bol-id');
      },
    ],
    [
      'an edited field, then "Make default network": the field keeps what is typed',
      'Affiliate import',
      'en',
      async (p) => {
        await p.getByLabel(/^Affiliate network/).selectOption('awin');
        await field(p, 'API Key *').fill('typed-key');
        await button(p, 'Make default network').click();
        await p.locator('main .notice').getByText('✓ Default network set').waitFor();
        await expect.poll(() => field(p, 'API Key *').inputValue()).toBe('typed-key');
        expect(await leaves(p)).toBe(true);
      },
    ],
    [
      'the Marketplace select changed: leaving asks',
      'Affiliate import',
      'en',
      async (p) => {
        await p.getByRole('combobox', { name: /^Marketplace/ }).selectOption('be');
        expect(await leaves(p)).toBe(true);
      },
    ],
    [
      'products ticked, a title retyped, Back and Next: the title stays, and leaving asks',
      'Affiliate import',
      'en',
      async (p) => {
        await button(p, 'Next').click();
        await p.getByLabel('Search', { exact: true }).fill('tent');
        await p.getByLabel('Search', { exact: true }).press('Enter');
        await p.locator('.product-card').first().waitFor();
        await p.locator('.product-card').nth(0).click();
        await p.locator('.product-card').nth(1).click();
        await button(p, 'Next').click();
        await button(p, 'Next').click();
        const title = p
          .locator('.proposal-card')
          .first()
          .getByLabel(/^Title/);
        await title.fill('My own title');
        await button(p, 'Back').click();
        await button(p, 'Next').click();
        await expect.poll(() => title.inputValue()).toBe('My own title');
        await button(p, 'Back').click();
        expect(await leaves(p)).toBe(true);
      },
    ],
    [
      'a promotion form filled, then "← Back": asks',
      'Keyword research',
      'en',
      async (p) => {
        await p.getByText('tent', { exact: true }).click();
        await button(p, 'Promote to topic').click();
        await field(p, 'No category').selectOption('1');
        await field(p, 'min').fill('4');
        await field(p, 'max').fill('8');
        await button(p, '← Back').click();
        expect(await asks(p)).toBe(true);
      },
    ],
    [
      'a new research with only its Language changed, then "← Back": asks',
      'Keyword research',
      'en',
      async (p) => {
        await button(p, '+ New research').first().click();
        await field(p, 'Language').selectOption('de');
        await button(p, '← Back').click();
        expect(await asks(p)).toBe(true);
      },
    ],
    [
      'a product name typed and not made a chip, then Escape: the name is kept',
      'Product pages',
      'en',
      async (p) => {
        await button(p, '+ New product page').first().click();
        await p.getByPlaceholder('Add a product name').fill('Trail Tent 2');
        await p.keyboard.press('Escape');
        await p.locator('.modal').waitFor({ state: 'detached' });
        await button(p, '+ New product page').first().click();
        await p.locator('.modal .tag-chip', { hasText: 'Trail Tent 2' }).waitFor();
        await p.keyboard.press('Escape');
        await p.locator('.modal').waitFor({ state: 'detached' });
        expect(await leaves(p)).toBe(true);
      },
    ],
    [
      "the brand assistant's answers typed, a proposal made, the editor closed: asks",
      'Sites',
      'en',
      async (p) => {
        await answer(p, 'site_setup_generate', {
          tone_of_voice: { formality: 'informal', audience_type: 'campers', tone_descriptors: [] },
          search_intents: ['informational'],
          cluster_size: { min_articles: 4, max_articles: 8 },
          review_mode: 'draft',
          min_posts_per_day: 1,
          max_posts_per_day: 1,
          total_posts_target: 50,
          categories: [],
          extra_instructions: '',
        });
        await button(p, 'Edit').first().click();
        await p.getByRole('tab', { name: /Brand & style/ }).click();
        await button(p, 'Start the assistant').click();
        await p.locator('.assistant textarea').first().fill('Camping gear for families');
        await button(p, 'Create my setup').click();
        await p.getByText('This is what the AI suggests').waitFor();
        expect(await escape(p)).toBe(true);
      },
    ],
    [
      'a publish date with only a day and a month typed: leaving asks',
      'Articles',
      'en',
      async (p) => {
        await openArticle(p);
        const day = p.locator('.date-field [role="spinbutton"]').first();
        await day.click();
        await p.keyboard.type('1505');
        expect(await leaves(p)).toBe(true);
      },
    ],
    [
      'a cluster template chosen and not applied, then Escape: asks',
      'Clusters',
      'en',
      async (p) => {
        await button(p, 'Open').first().click();
        await p.locator('.modal select').selectOption({ index: 1 });
        expect(await escape(p)).toBe(true);
      },
    ],
    [
      'an article edited, then its own sidebar entry: asks, and OK leads to the list',
      'Articles',
      'en',
      async (p) => {
        await openArticle(p);
        await field(p, 'Title').fill('Changed title');
        await openScreen(p, 'Articles');
        await answerDiscard(p, 'OK');
        await button(p, 'Open').waitFor();
      },
    ],
    // Nothing unsaved: no question.
    [
      'an article with an outside link, clicked into and out of: no question',
      'Articles',
      'en',
      async (p) => {
        await openArticle(p);
        await p.getByRole('textbox', { name: 'Article text' }).click();
        await field(p, 'Title').click();
        expect(await leaves(p)).toBe(false);
      },
    ],
    ...(['nl', 'es'] as const).map((lang): [string, string, Lang, (p: Page) => Promise<void>] => [
      `in ${lang}, a letter typed into a step name and deleted: no question, Save stays off`,
      'Pipeline',
      lang,
      async (p) => {
        const name = p.locator('.step-label').first();
        await name.click();
        await p.keyboard.press('End');
        await p.keyboard.type('x');
        await p.keyboard.press('Backspace');
        await button(p, text(lang, 'Saved')).waitFor();
        expect(await leaves(p, lang)).toBe(false);
      },
    ]),
    [
      'the site editor: audience typed and erased, formality put back, an intent ticked and unticked, cluster size and ROI typed and erased: no question',
      'Sites',
      'en',
      async (p) => {
        await button(p, 'Edit').first().click();
        await p.getByRole('tab', { name: /Brand & style/ }).click();
        await field(p, 'Audience').fill('campers');
        await field(p, 'Audience').fill('');
        const formality = p.getByRole('combobox', { name: /^Formality/ });
        const was = await formality.inputValue();
        await formality.selectOption('formal');
        await formality.selectOption(was);
        await p.getByRole('tab', { name: /Schedule/ }).click();
        const intent = p.getByRole('checkbox', { name: 'comparison' });
        await intent.click();
        await intent.click();
        await field(p, 'Cluster size min (3-50)').fill('5');
        await field(p, 'Cluster size min (3-50)').fill('');
        const details = p.locator('.modal details', { hasText: 'Return on investment' });
        await details.locator('summary').click();
        const roi = details.locator('input').first();
        const shown = await roi.inputValue();
        await roi.fill('99');
        await roi.fill('');
        await roi.fill(shown);
        expect(await escape(p)).toBe(false);
      },
    ],
    [
      'a letter typed into the Anthropic key, the field left, and the letter deleted on coming back: no question',
      'Settings',
      'en',
      async (p) => {
        const key = field(p, 'Anthropic API key');
        await key.click();
        await p.keyboard.press('End');
        await p.keyboard.type('x');
        await field(p, 'Serper API key (optional, enables competitor analysis)').click();
        await key.click();
        await p.keyboard.press('End');
        await p.keyboard.press('Backspace');
        expect(await leaves(p)).toBe(false);
      },
    ],
    [
      'another model picked and then the first again: no question',
      'Settings',
      'en',
      async (p) => {
        const model = p.getByLabel('Claude model').first();
        const was = await model.inputValue();
        const other = await model
          .locator('option')
          .evaluateAll(
            (os, w) =>
              (os as HTMLOptionElement[]).find((o) => o.value !== w && o.value !== '__other__')
                ?.value,
            was,
          );
        await model.selectOption(other!);
        await model.selectOption(was);
        expect(await leaves(p)).toBe(false);
      },
    ],
    [
      'a template field added with nothing typed: no question',
      'Article templates',
      'en',
      async (p) => {
        await button(p, '+ New template').click();
        await button(p, '+ Add field').click();
        expect(await escape(p)).toBe(false);
      },
    ],
  ];

  it.each(rows)('%s', async (_what, label, lang, act) => {
    const { page } = await chromium.open();
    await answer(page, 'affiliate_providers', NETWORKS);
    await answer(page, 'affiliate_site_state', {
      providers: ['bolcom', 'awin'],
      masterfeed_provider: 'bolcom',
      credentials: { bolcom: { client_id: 'stored-id' }, awin: { api_key: 'stored-key' } },
      language: 'en',
    });
    await answer(page, 'affiliate_set_masterfeed', null);
    await answer(page, 'affiliate_categories', []);
    await answer(page, 'affiliate_search', { products: PRODUCTS, total: 3 });
    await answer(page, 'list_clusters', [CLUSTER]);
    await answer(page, 'get_cluster', { cluster: CLUSTER, briefs: [] });
    await answer(page, 'kr_list_sessions', [SESSION_ROW]);
    await answer(page, 'kr_get_session', SESSION);
    await visit(page, writer.core, label, lang);
    await page.locator('main h1').first().waitFor();
    // The import starts on a site chosen, with the stored credentials in the form.
    if (label === 'Affiliate import') {
      await page.locator('main select').first().selectOption({ label: 'Alpha' });
      await field(page, 'Client ID *').waitFor();
    }
    await act(page);
  });
});
