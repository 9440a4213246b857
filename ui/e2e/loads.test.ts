import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { LOAD_PATIENCE_MS } from '../src/bridge/useLiveData';
import { ok, openScreen, visit } from './screens';
import {
  addBriefs,
  answered,
  chromiumForFile,
  startWriter,
  writeBrief,
  type Writer,
} from './support';

const ARTICLE = {
  title: 'Best tents',
  content: `<h2>Intro</h2><p>${'Tents keep campers dry on the trail. '.repeat(40)}</p>`,
  meta_title: 'Best tents guide',
  meta_description: 'All about tents.',
  excerpt: '',
  faq_items: [],
};

const FAILED = '✗ The stored data could not be loaded: database is locked';
const LATE = '✗ The stored data has not arrived yet.';

// What a list shows and what opening its row loads, given by the test where making them would
// take a whole job.
const ROWS: Record<string, unknown> = {
  get_cluster: { cluster: { id: 1, name: 'Tents', site_id: 1 }, briefs: [] },
  kr_get_session: {
    session: {
      seeds: ['tent'],
      site_name: 'Alpha',
      language: 'en',
      country: 'gb',
      status: 'completed',
      error: null,
      keywords_discovered: 0,
    },
    in_progress: false,
    stats: { total_keywords: 0, avg_score: 0, clusters_count: 0 },
    score_distribution: { excellent: 0, good: 0, average: 0, low: 0 },
    clusters: [],
    categories: [],
    keywords: [],
    total: 0,
    page_size: 50,
  },
  list_clusters: [{ id: 1, name: 'Tents', site_name: 'Alpha', brief_count: 2, published_count: 0 }],
  kr_list_sessions: [
    {
      id: 1,
      seeds: ['tent'],
      site_name: 'Alpha',
      language: 'en',
      country: 'gb',
      keyword_count: 0,
      cluster_count: 0,
      created_at: '2026-12-01 10:00:00',
      status: 'completed',
    },
  ],
  product_articles_list: [
    {
      id: 1,
      title: 'Tent deals',
      site_name: 'Alpha',
      status: 'published',
      tracked_links: 1,
      last_checked: null,
      history_count: 0,
    },
  ],
};

type Opening = ((page: Page) => Promise<void>) | null;
const click =
  (name: string | RegExp): NonNullable<Opening> =>
  (p) =>
    p.getByRole('button', { name }).first().click();

// Every screen and window, by a command it loads what it shows with, and the text it shows
// when that is empty (never to be shown for a load that failed). Settings, the Pipeline's
// steps and the article itself are in the form table.
const LOADS: [string, string, string, Opening, string | null][] = [
  ['Dashboard', 'Dashboard', 'pipeline_stats', null, 'No activity yet'],
  ['Dashboard', 'Dashboard', 'list_sites', null, null],
  ['Sites', 'Sites', 'list_sites', null, 'No sites connected yet.'],
  ['Sites', 'Sites', 'content_languages', null, null],
  ['Content queue', 'Content queue', 'list_briefs', null, 'The queue is empty.'],
  ['the brief window', 'Content queue', 'get_brief', click('Camping stoves'), null],
  ['the brief window', 'Content queue', 'template_for_brief', click('Camping stoves'), null],
  ['the keyword form', 'Content queue', 'list_templates', click('+ Add keywords'), null],
  ['Content agenda', 'Content agenda', 'list_agenda', null, 'Nothing scheduled.'],
  ['Topics', 'Topics', 'list_topics', null, 'No topics yet.'],
  ['Topics', 'Topics', 'list_categories', null, null],
  ['the topic window', 'Topics', 'get_topic', click('Open'), null],
  ['Clusters', 'Clusters', 'list_clusters', null, 'No clusters yet. Generate one from a topic.'],
  ['the cluster window', 'Clusters', 'get_cluster', click('Open'), null],
  [
    'Categories',
    'Categories',
    'list_categories',
    null,
    'No categories yet. Topic ideas need at least one.',
  ],
  [
    'Articles',
    'Articles',
    'list_articles',
    null,
    'No articles yet. Generate one from the content queue.',
  ],
  ['the article editor', 'Articles', 'list_translations', click('Open'), 'No translations yet.'],
  ['Article templates', 'Article templates', 'list_templates', null, 'No templates yet.'],
  ['Library', 'Library', 'list_style_documents', null, 'No documents yet.'],
  [
    'Keyword research',
    'Keyword research',
    'kr_list_sessions',
    null,
    'No keyword research yet. Start one with a few seed keywords.',
  ],
  ['a research session', 'Keyword research', 'kr_get_session', click(/^tent/), null],
  ['a new research', 'Keyword research', 'kr_capabilities', click('+ New research'), null],
  ['Learned rules', 'Learned rules', 'learning_overview', null, null],
  [
    'Product pages',
    'Product pages',
    'product_articles_list',
    null,
    'No product pages yet. Create one to start tracking prices.',
  ],
  ['Product pages', 'Product pages', 'product_briefs_list', null, null],
  ['a price history', 'Product pages', 'product_price_history', click(/^History/), null],
  ['Analytics', 'Analytics', 'analytics_status', null, null],
  [
    'Analytics',
    'Analytics',
    'analytics_overview',
    null,
    'No analytics data for this period yet. Connect Google Analytics and run a sync.',
  ],
  ['Affiliate import', 'Affiliate import', 'affiliate_providers', null, null],
  ['the affiliate credentials', 'Affiliate import', 'affiliate_site_state', null, null],
  ['Pipeline', 'Pipeline', 'pipeline_catalog', null, null],
];

// One program for the file: the site Alpha with a written article, a queued brief, a topic
// and a category. Each row has a page of its own on a clock the test can move.
describe('every load of every screen and window, served', () => {
  const chromium = chromiumForFile();
  let writer: Writer;

  beforeAll(async () => {
    writer = await startWriter({ provider: 'anthropic', article: ARTICLE });
    const { core, siteId } = writer;
    const briefs = await addBriefs(core, siteId, 'tent | Best tents\nstove | Camping stoves');
    await writeBrief(core, briefs['Best tents']);
    await ok(core, 'save_topic', { topic: { site_id: siteId, name: 'Camping', keywords: [] } });
    await ok(core, 'save_category', {
      category: { site_id: siteId, name: 'Gear', description: '' },
    });
  });

  afterAll(async () => {
    await writer?.stop();
  });

  it.each(
    LOADS.flatMap(([place, label, cmd, opening, empty]) =>
      (['fails', 'hangs'] as const).map((how) => [place, cmd, how, label, opening, empty] as const),
    ),
  )(
    '%s whose %s %s says so with Retry and no empty text, and loads on Retry',
    async (_place, cmd, how, label, opening, empty) => {
      const { page } = await chromium.open();
      await page.clock.install();
      // The command's own answer goes on top of these, and leaves them when released.
      for (const [listed, rows] of Object.entries(ROWS))
        await page.route(`**/invoke/${listed}`, (route) =>
          route.fulfill({
            status: 200,
            contentType: 'application/json',
            body: JSON.stringify(rows),
          }),
        );
      const release = await answered(page, cmd, how);
      await visit(page, writer.core, label);
      await page.locator('main h1').first().waitFor();
      if (opening) {
        await page.locator('.load-waiting').first().waitFor({ state: 'detached' });
        await opening(page);
      }
      const scope = page.locator(opening ? '.modal, main' : 'main');
      if (how === 'hangs') {
        await scope.locator('.load-waiting').first().waitFor();
        await page.clock.fastForward(LOAD_PATIENCE_MS);
      }
      const failed = scope.locator('.load-failed').filter({
        hasText: how === 'fails' ? FAILED : LATE,
      });
      await failed.first().waitFor();
      if (empty !== null) await expect.poll(() => page.getByText(empty).count()).toBe(0);
      await release();
      // A list also loads again on the core's next "data-changed", which may come first.
      const shown = scope.locator('.load-failed').first();
      await Promise.race([
        shown
          .getByRole('button', { name: 'Retry' })
          .click()
          .catch(() => {}),
        shown.waitFor({ state: 'detached' }),
      ]);
      await expect
        .poll(() => page.locator('.load-failed, .load-waiting').allTextContents())
        .toEqual([]);
    },
  );

  it('a screen whose code can no longer be fetched says so and offers to reload the page', async () => {
    const { page } = await chromium.open();
    await page.route('**/assets/LibraryScreen-*.js', (route) => route.abort());
    await visit(page, writer.core, 'Library');
    await page.locator('main').getByText('✗ This screen could not be loaded.').waitFor();
    await page.unroute('**/assets/LibraryScreen-*.js');
    const reloaded = page.waitForEvent('load');
    await page.getByRole('button', { name: 'Reload' }).click();
    await reloaded;
    // The sidebar stayed: another screen shows.
    await openScreen(page, 'Sites');
    await page.locator('main h1', { hasText: 'Sites' }).waitFor();
  });

  const saves: [string, string, string, (page: Page) => Promise<void>, string][] = [
    [
      'the topic window',
      'Topics',
      'save_topic',
      async (p) => {
        await click('Open')(p);
        await p.locator('.modal').getByRole('button', { name: 'Save', exact: true }).click();
      },
      '✓ Saved',
    ],
    [
      'the template window',
      'Article templates',
      'save_template',
      async (p) => {
        await click('+ New template')(p);
        await p.locator('.modal').getByLabel('Name').fill('Review');
        await p.locator('.modal').getByRole('button', { name: 'Save', exact: true }).click();
      },
      '',
    ],
  ];

  it.each(
    saves.flatMap(([place, ...rest]) =>
      (['fails', 'works'] as const).map((how) => [place, how, ...rest] as const),
    ),
  )("%s's Save says in the window when it %s", async (_place, how, label, cmd, save, success) => {
    const { page } = await chromium.open();
    if (how === 'fails') await answered(page, cmd, 'fails');
    await visit(page, writer.core, label);
    await page.locator('main h1').first().waitFor();
    await page.locator('.load-waiting').first().waitFor({ state: 'detached' });
    await save(page);
    if (how === 'fails') {
      await page.locator('.modal').getByText('✗ database is locked').waitFor();
    } else if (success !== '') {
      await page.locator('.modal').getByText(success).waitFor();
    } else {
      await page.locator('.modal').waitFor({ state: 'detached' });
    }
  });
});
