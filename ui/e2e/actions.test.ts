import type { Locator, Page, Request } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { LOAD_PATIENCE_MS } from '../src/bridge/useLiveData';
import { SLOW, addSite, holdCalls, ok, pressBusy, until, visit } from './screens';
import {
  addBriefs,
  answered,
  chromiumForFile,
  siteBriefs,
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

// A row's failure names its item before the error.
const FAILED = /^✗ (.+: )?database is locked$/;
const LATE = '✗ Quillory has not answered yet.';

// One action a user starts: where (screen label), the command it sends, how to get there and
// press it (`act`, pressed twice for the hung row), and the element its notice must show in
// (the window, or the row or section acted in).
interface ActionRow {
  place: string;
  screen: string;
  cmd: string;
  // Opens what the action lives in; run once.
  open?: (page: Page) => Promise<void>;
  // `again`: the hung row's second press, made while the control is busy with the first.
  act: (page: Page, again: boolean) => Promise<void>;
  // Where the notice must be (a row, a section, `.modal`); `main` when not given.
  near?: (page: Page) => ReturnType<Page['locator']>;
  // Data of the row's own, made once for the file.
  setup?: (writer: Writer) => Promise<void>;
}

// The first press is the user's, on a control that takes it. A busy control is aria-disabled
// but stays focusable, and a user can press it: the second press of a hung row reaches it so,
// and shows that it sends nothing.
const pressOn = (control: Locator, again: boolean) =>
  again ? pressBusy(control) : control.click();
const press =
  (name: string | RegExp, within = 'main') =>
  (p: Page, again = false) =>
    pressOn(p.locator(within).getByRole('button', { name }).first(), again);

// Every action whose failure or lateness must show where the user acted, by screen.
const ACTIONS: ActionRow[] = [
  // -- Categories, Topics, Clusters, Agenda, Templates
  {
    place: 'deleting a category',
    screen: 'Categories',
    cmd: 'delete_category',
    act: press('Delete'),
    near: (p) => p.locator('main li', { hasText: 'Gear' }),
  },
  {
    place: 'adding a category',
    screen: 'Categories',
    cmd: 'save_category',
    open: (p) => p.locator('main').getByLabel('Name', { exact: true }).fill('Stoves'),
    act: press('Add'),
    near: (p) => p.locator('main section').first(),
  },
  {
    place: "the topic window's Save",
    screen: 'Topics',
    cmd: 'save_topic',
    open: async (p) => {
      await p
        .locator('main li', { hasText: 'Camping' })
        .getByRole('button', { name: 'Open' })
        .click();
      await p.locator('.modal').getByLabel('Name').waitFor();
    },
    act: press(/^Save$/, '.modal'),
    near: (p) => p.locator('.modal'),
  },
  {
    place: 'deleting an article template',
    screen: 'Article templates',
    cmd: 'delete_template',
    setup: ({ core }) =>
      ok(core, 'save_template', {
        template: { name: 'Packing list', site_id: null, description: '', instructions: '' },
      }).then(() => undefined),
    // A press while the delete runs asks nothing.
    act: async (p, again) => {
      const card = p.locator('main .template-card', { hasText: 'Packing list' });
      await pressOn(card.getByRole('button', { name: 'Delete' }), again);
      if (!again) await p.locator('.dialog').getByRole('button', { name: 'OK' }).click();
    },
    near: (p) => p.locator('main .template-card', { hasText: 'Packing list' }),
  },
  {
    place: "the cluster window's template Apply",
    screen: 'Clusters',
    cmd: 'assign_template',
    // A cluster planned from a topic of its own; its briefs go again, so the queue holds what
    // the other rows expect.
    setup: async ({ core, stub, siteId }) => {
      const answer = stub.reply;
      stub.reply = () =>
        JSON.stringify({
          pillar: { title: 'Tarp guide', focus_keyword: 'tarp', content_intent: 'informational' },
          cluster_articles: [],
        });
      await ok(core, 'save_settings', { values: { keyword_topup: '0' } });
      const id = await ok(core, 'save_topic', {
        topic: { site_id: siteId, name: 'Tarps', keywords: [] },
      });
      await ok(core, 'topic_generate_cluster', { id, fromSuggestions: false });
      await until<{ status: string }>(core, 'get_topic', { id }, (t) => t.status === 'generated');
      stub.reply = answer;
      for (const brief of await siteBriefs(core, siteId))
        if (brief.title === 'Tarp guide') await ok(core, 'delete_brief', { id: brief.id });
    },
    open: async (p) => {
      await p
        .locator('main li', { hasText: 'Tarp guide' })
        .getByRole('button', { name: 'Open' })
        .click();
      await p.locator('.modal').getByRole('combobox').waitFor();
    },
    act: press('Apply', '.modal'),
    near: (p) => p.locator('.modal'),
  },
  // -- end Categories, Topics, Clusters, Agenda, Templates

  // -- Articles, Queue, Pipeline, Library
  // Articles, Pipeline
  // Presses that ask first: OK, unless the control is busy (then nothing asks).
  ...(
    [
      ['deleting an article', 'Articles', 'delete_article', /^Delete Best tents$/, 'main li'],
      ["the pipeline's Reset", 'Pipeline', 'reset_pipeline', 'Reset', 'main .page-actions'],
    ] as const
  ).map(([place, screen, cmd, name, near]): ActionRow => ({
    place,
    screen,
    cmd,
    act: async (p, again) => {
      await pressOn(p.locator('main').getByRole('button', { name }).first(), again);
      if (!again)
        await p.locator('.dialog').getByRole('button', { name: 'OK', exact: true }).click();
    },
    near: (p) => p.locator(near).filter({ has: p.getByRole('button', { name }) }),
  })),
  // The article editor's, by the panel they sit in (none: the header).
  ...(
    [
      ["the article editor's Save", 'update_article', /^Save$/],
      ['publishing an article', 'publish_article', /^Publish$/],
      ['approving an article', 'approve_brief', /^Approve$/],
      ['searching stock photos', 'search_stock_images', 'Search stock photos', 'Images'],
      ['generating alt text', 'generate_featured_alt', 'Generate alt text', 'Images'],
      ['creating missing images', 'regenerate_images', 'Create missing images', 'Images'],
      ['learning from an article', 'learning_learn_now', 'Learn from this', 'Quality'],
      ['re-checking an article', 'check_quality', 'Re-check', 'Quality'],
      ['translating an article', 'translate_article', 'Translate now', 'Translations'],
    ] as [string, string, string | RegExp, string?][]
  ).map(([place, cmd, name, panel]): ActionRow => ({
    place,
    screen: 'Articles',
    cmd,
    open: async (p) => {
      const row = p.locator('main li', { hasText: 'Best tents' });
      await row.getByRole('button', { name: 'Open' }).click();
      await p
        .locator('main')
        .getByRole('button', { name: /^Save$/ })
        .waitFor();
    },
    act: press(name),
    near: (p) => (panel ? p.locator('main .panel', { hasText: panel }) : p.locator('main')),
    // A site without language versions has nothing to translate, and nothing is sent.
    setup:
      cmd === 'translate_article'
        ? ({ core, siteId }) =>
            ok(core, 'save_site', {
              site: {
                id: siteId,
                name: 'Alpha',
                domain: 'alpha.test',
                language: 'en',
                settings: JSON.stringify({
                  language_versions: [{ language: 'de', url: 'https://de.alpha.test' }],
                }),
              },
            }).then(() => undefined)
        : undefined,
  })),
  {
    place: "the pipeline's Save",
    screen: 'Pipeline',
    cmd: 'save_pipeline',
    open: (p) => p.locator('.step-card[data-step="images"]').getByRole('switch').click(),
    act: press('Save changes'),
    near: (p) => p.locator('main .page-actions'),
  },
  {
    place: "a step's default prompt",
    screen: 'Pipeline',
    cmd: 'pipeline_default_prompt',
    open: (p) =>
      p.locator('.step-card[data-step="write"]').getByRole('button', { name: 'Options' }).click(),
    act: press('Show the default prompt'),
    near: (p) => p.locator('.step-card[data-step="write"]'),
  },
  // Queue, Library
  {
    place: 'writing a brief now',
    screen: 'Content queue',
    cmd: 'generate_brief',
    act: press('Write now'),
    near: (p) => p.locator('main li', { hasText: 'Camping stoves' }),
  },
  {
    place: 'approving a brief',
    screen: 'Content queue',
    cmd: 'approve_brief',
    act: press('Approve'),
    near: (p) => p.locator('main li', { hasText: 'Best tents' }),
  },
  {
    place: 'rejecting a brief',
    screen: 'Content queue',
    cmd: 'reject_brief',
    act: press('Reject'),
    near: (p) => p.locator('main li', { hasText: 'Best tents' }),
  },
  {
    place: 'deleting a brief',
    screen: 'Content queue',
    cmd: 'delete_brief',
    act: press('Delete Camping stoves'),
    near: (p) => p.locator('main li', { hasText: 'Camping stoves' }),
  },
  {
    place: 'resending the briefs ticked',
    screen: 'Content queue',
    cmd: 'resend_briefs',
    open: (p) => p.locator('main li', { hasText: 'Best tents' }).getByRole('checkbox').check(),
    act: press(/^Resend/),
  },
  {
    place: 'adding keywords',
    screen: 'Content queue',
    cmd: 'add_briefs',
    open: async (p) => {
      await press('+ Add keywords')(p);
      await p.locator('.modal textarea').fill('tarp');
    },
    act: press('Add to queue', '.modal'),
    near: (p) => p.locator('.modal'),
  },
  {
    place: 'saving a brief',
    screen: 'Content queue',
    cmd: 'update_brief',
    open: async (p) => {
      await press('Camping stoves')(p);
      await p.locator('.modal').getByText('Pipeline log').first().waitFor();
    },
    act: press('Save', '.modal'),
    near: (p) => p.locator('.modal'),
  },
  {
    place: "choosing a brief's template",
    screen: 'Content queue',
    cmd: 'assign_template',
    open: async (p) => {
      await p.route('**/invoke/list_templates', (route) =>
        route.fulfill({
          contentType: 'application/json',
          body: JSON.stringify([{ id: 90, site_id: null, site_name: null, name: 'Guide' }]),
        }),
      );
      await press('Camping stoves')(p);
      await p.locator('.modal option', { hasText: 'Guide' }).waitFor({ state: 'attached' });
    },
    act: async (p) => {
      await p.locator('.modal').getByLabel('Article template').selectOption({ label: 'Guide' });
    },
    near: (p) => p.locator('.modal'),
  },
  {
    place: 'adding pasted text to the library',
    screen: 'Library',
    cmd: 'add_style_document',
    open: async (p) => {
      await p.getByText('…or paste text').click();
      await p.getByLabel('Text', { exact: true }).fill('Tents keep campers dry.');
    },
    act: press('Add to library'),
    near: (p) => p.locator('.paste-form'),
  },
  {
    place: 'deleting a library document',
    screen: 'Library',
    cmd: 'delete_style_document',
    open: libraryDocument,
    act: press('Delete'),
    near: (p) => p.locator('main li', { hasText: 'Tent guide' }),
  },
  {
    place: 'searching the library',
    screen: 'Library',
    cmd: 'library_search',
    open: async (p) => {
      await libraryDocument(p);
      await p.getByPlaceholder('Type an article topic or keyword').fill('tents');
    },
    act: press('Search'),
    near: (p) => p.locator('main section', { hasText: 'Test what the AI would find' }),
  },
  // -- end Articles, Queue, Pipeline, Library

  // -- Research, Learning, Products, Affiliate
  {
    place: 'starting keyword research',
    screen: 'Keyword research',
    cmd: 'kr_create_session',
    open: async (p) => {
      await press('+ New research')(p);
      await p.getByLabel(/^Seed keywords/).fill('tents');
    },
    act: press(/^(Start research|Starting…)$/),
  },
  {
    place: 'adding a learned rule',
    screen: 'Learned rules',
    cmd: 'learning_add',
    act: async (p, again) => {
      await p.getByLabel('Add your own rule').fill('Name the trail in the first line.');
      await press('Add')(p, again);
    },
    near: (p) => p.locator('main section.card', { has: p.getByLabel('Add your own rule') }),
  },
  {
    place: 'switching automatic learning',
    screen: 'Learned rules',
    cmd: 'learning_set_auto',
    // Busy, the switch takes no press: the second one must send nothing.
    act: (p, again) => pressOn(p.getByRole('switch', { name: 'Learn automatically' }), again),
    near: (p) => p.locator('main .tile', { hasText: 'Learn automatically' }),
  },
  // A rule on the learned rules screen, added there once for the file.
  ...((learnedRule: (p: Page) => Promise<void>): ActionRow[] => [
    ...(['Turn off', 'Delete'] as const).map((name): ActionRow => ({
      place: `${name === 'Delete' ? 'deleting' : 'switching off'} a learned rule`,
      screen: 'Learned rules',
      cmd: name === 'Delete' ? 'learning_delete' : 'learning_set_enabled',
      open: learnedRule,
      act: (p, again) =>
        pressOn(p.locator('main .rules .rule').first().getByRole('button', { name }), again),
      near: (p) => p.locator('main .rules .rule').first(),
    })),
    {
      place: 'suggesting a better writing prompt',
      screen: 'Learned rules',
      cmd: 'learning_suggest_prompt',
      open: learnedRule,
      act: press(/^(Suggest an improvement|Thinking…)$/),
    },
  ])(async (p) => {
    const rules = p.locator('main .rules .rule');
    if ((await rules.count()) > 0) return;
    await p.getByLabel('Add your own rule').fill('Open with the trail, never a definition.');
    await press('Add')(p);
    await rules.first().waitFor();
  }),
  {
    place: 'checking prices',
    screen: 'Product pages',
    cmd: 'product_prices_run_now',
    act: press(/^(Check prices now|Checking…)$/),
  },
  {
    place: 'creating a product page',
    screen: 'Product pages',
    cmd: 'product_page_create',
    open: async (p) => {
      await press('+ New product page')(p);
      const win = p.getByRole('dialog');
      await win.getByLabel(/^Page title/).fill('Best tents');
      await win.getByLabel('Focus keyword').fill('best tents');
      await win.getByLabel(/^Product names/).fill('Trail Tent 2');
      await win.getByLabel(/^Product names/).press('Enter');
    },
    act: press('Create', '[role="dialog"]'),
    near: (p) => p.getByRole('dialog'),
  },
  {
    place: 'saving affiliate credentials',
    screen: 'Affiliate import',
    cmd: 'affiliate_save_credentials',
    open: async (p) => {
      await p.getByLabel('Client ID *').fill('trail-id');
      await p.getByLabel('Client Secret *').fill('trail-secret-1');
    },
    act: press('Save'),
    near: (p) => p.locator('main section.card', { hasText: 'Bol.com credentials' }),
  },
  {
    place: 'validating affiliate credentials',
    screen: 'Affiliate import',
    cmd: 'affiliate_validate',
    // Stored first: only stored credentials can be validated.
    open: async (p) => {
      await p.getByLabel('Client ID *').fill('trail-id');
      await p.getByLabel('Client Secret *').fill('trail-secret-1');
      await press('Save')(p);
      await p.locator('main').getByText('✓ Credentials saved').waitFor();
    },
    act: press(/^(Validate|Checking…)$/),
    near: (p) => p.locator('main section.card', { hasText: 'Bol.com credentials' }),
  },
  // -- end Research, Learning, Products, Affiliate

  // -- Settings, Analytics
  {
    place: "Settings' Save",
    screen: 'Settings',
    cmd: 'save_settings',
    act: press('Save'),
    near: (p) => p.locator('main .page-footer'),
  },
  {
    place: 'connecting Google Analytics',
    screen: 'Analytics',
    cmd: 'analytics_connect',
    open: async (p) => {
      await p.getByRole('textbox', { name: 'Service account JSON' }).fill('{"type":"x"}');
      await p.getByLabel('GA4 property id', { exact: true }).fill('123456789');
    },
    act: press('Connect', 'main .analytics-panel'),
    near: (p) => p.locator('main .analytics-panel'),
  },
  {
    place: "saving Analytics' ROI settings",
    screen: 'Analytics',
    cmd: 'analytics_set_roi_config',
    open: (p) => p.locator('main .roi-settings summary').click(),
    act: press('Save', 'main .roi-settings'),
    near: (p) => p.locator('main .roi-settings'),
  },
  // -- end Settings, Analytics

  // -- Sites, Integrations, Dashboard
  {
    place: 'removing a site (Remove → OK)',
    screen: 'Sites',
    cmd: 'delete_site',
    // OK in the question; a press on the busy button asks nothing.
    act: async (p, again) => {
      await press('Remove', 'main .site-card')(p, again);
      if (!again)
        await p.locator('.dialog').getByRole('button', { name: 'OK', exact: true }).click();
    },
    near: (p) => p.locator('main .site-card', { hasText: 'Alpha' }),
  },
  {
    place: "a site's Optimise keywords",
    screen: 'Sites',
    cmd: 'optimize_keywords',
    act: press('Optimise keywords'),
    near: (p) => p.locator('main .site-card', { hasText: 'Alpha' }),
  },
  {
    place: "the site editor's Save",
    screen: 'Sites',
    cmd: 'save_site',
    open: press('Edit'),
    act: press('Save', '.modal .editor-footer'),
    near: (p) => p.locator('.modal .editor-footer'),
  },
  {
    place: "the site editor's connection test",
    screen: 'Sites',
    cmd: 'test_connection_values',
    open: async (p) => {
      await press('Edit')(p);
      await p
        .locator('.modal')
        .getByRole('tab', { name: /Connect/ })
        .click();
      await p.getByLabel('Address articles are sent to').fill('https://alpha.test/wp-json/x');
    },
    act: press('Test the connection', '.modal'),
    near: (p) => p.locator('.modal'),
  },
  {
    place: "the brand assistant's Create my setup",
    screen: 'Sites',
    cmd: 'site_setup_generate',
    open: async (p) => {
      await press('Edit')(p);
      await p
        .locator('.modal')
        .getByRole('tab', { name: /Brand & style/ })
        .click();
      await press('Start the assistant', '.modal')(p);
      await p.locator('.modal .assistant textarea').first().fill('Camping gear');
    },
    act: press(/^(Create my setup|Creating your setup…)$/, '.modal'),
    near: (p) => p.locator('.modal .assistant'),
  },
  {
    place: 'an Integrations download',
    screen: 'Integrations',
    cmd: 'integration_download',
    act: press('Download the WordPress plugin (zip)'),
  },
  // -- end Sites, Integrations, Dashboard
];

// Counts the page's calls of `cmd`.
function counted(page: Page, cmd: string): () => number {
  let n = 0;
  page.on('request', (r: Request) => {
    if (r.url().endsWith(`/invoke/${cmd}`)) n += 1;
  });
  return () => n;
}

// One program for the file: the site Alpha with a written article, a queued brief, a topic
// and a category. Each row has a page of its own on a clock the test can move.
describe('every action a user starts, served', () => {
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

    for (const row of ACTIONS) await row.setup?.(writer);
  });

  afterAll(async () => {
    await writer?.stop();
  });

  it.each(
    ACTIONS.flatMap((row) =>
      (['fails', 'hangs'] as const).map((how) => [row.place, how, row] as const),
    ),
  )('%s that %s says so where it was pressed, in view, and sends once', async (_p, how, row) => {
    const { page } = await chromium.open();
    await page.clock.install();
    const calls = counted(page, row.cmd);
    const release = await answered(page, row.cmd, how);
    await visit(page, writer.core, row.screen);
    await page.locator('main h1').first().waitFor();
    await page.locator('.load-waiting').first().waitFor({ state: 'detached' });
    await row.open?.(page);
    const near = row.near?.(page) ?? page.locator('main');
    await row.act(page, false);
    if (how === 'hangs') {
      await expect.poll(calls).toBe(1);
      await row.act(page, true);
      await page.clock.fastForward(LOAD_PATIENCE_MS);
    }
    const notice = near.getByText(how === 'fails' ? FAILED : LATE);
    await notice.waitFor();
    await expect.poll(() => notice.isVisible()).toBe(true);
    await expect
      .poll(() =>
        notice.evaluate((e) => {
          const r = e.getBoundingClientRect();
          return r.top >= 0 && r.bottom <= window.innerHeight;
        }),
      )
      .toBe(true);
    expect(calls()).toBe(1);
    await release();
  });

  // The screens whose page actions choose a site: a site list that failed or has not come
  // is no empty list.
  const PICKERS = [
    'Topics',
    'Clusters',
    'Content agenda',
    'Keyword research',
    'Product pages',
    'Analytics',
    'Learned rules',
    'Library',
  ];

  it.each(PICKERS.flatMap((screen) => (['fails', 'hangs'] as const).map((how) => [screen, how])))(
    "%s's site picker, when the site list %s, never says there are no sites",
    async (screen, how) => {
      const { page } = await chromium.open();
      await page.clock.install();
      const release = await answered(page, 'list_sites', how as 'fails' | 'hangs');
      await visit(page, writer.core, screen);
      const actions = page.locator('main .page-actions');
      if (how === 'hangs') {
        await actions.getByText('Loading…').waitFor();
        await page.clock.fastForward(LOAD_PATIENCE_MS);
      }
      const retry = actions.getByRole('button', { name: '✗ Retry' });
      await retry.waitFor();
      await expect.poll(() => page.getByText('No sites yet').count()).toBe(0);
      await release();
      await retry.click();
      await actions.getByRole('combobox', { name: 'Site' }).waitFor();
    },
  );
});

// The library shows one stored document (this program has no embedding key to store one).
async function libraryDocument(page: Page) {
  const doc = { id: 70, site_id: null, site_name: null, name: 'Tent guide', kind: 'style' };
  await page.route('**/invoke/list_style_documents', (route) =>
    route.fulfill({
      contentType: 'application/json',
      body: JSON.stringify([{ ...doc, chunk_count: 2, created_at: '2031-05-14 10:00:00' }]),
    }),
  );
  await page.getByRole('tab', { name: 'Style & tone' }).click();
  await page.locator('main li', { hasText: 'Tent guide' }).waitFor();
}

// Answers the page's calls of `cmd` with `body` instead of the core.
const answerWith = (page: Page, cmd: string, body: unknown) =>
  page.route(`**/invoke/${cmd}`, (route) =>
    route.fulfill({ contentType: 'application/json', body: JSON.stringify(body) }),
  );

const NETWORKS = [
  {
    id: 'bolcom',
    label: 'Bol.com',
    signup_url: 'https://partner.bol.com',
    fields: [{ key: 'client_id', label: 'Client ID', type: 'text' }],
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
const product = (ean: string, title: string) => ({
  ean,
  title,
  description: null,
  price: 100,
  currency: 'EUR',
  url: `https://shop.example/${ean}`,
  image_url: null,
  rating: null,
  rating_count: null,
  brand: 'Trail',
  category: null,
});
const detection = (domain: string) => ({
  platform: 'wordpress',
  evidence: [],
  plugin_installed: false,
  suggested_url: `https://${domain}/wp-json/quillory/v1/article`,
});
const styleDoc = (id: number, name: string) => ({
  id,
  site_id: null,
  site_name: null,
  name,
  kind: 'knowledge',
  chunk_count: 1,
  created_at: '2031-05-14 10:00:00',
});

const button = (p: Page, name: string | RegExp, within = 'main') =>
  p.locator(within).getByRole('button', { name, exact: typeof name === 'string' });
const pickSite = (p: Page, name: string) =>
  p
    .locator('main .page-actions')
    .getByRole('combobox', { name: 'Site' })
    .selectOption({ label: name });

// An answer settles only the choice it was asked for, and a press while one runs is carried
// out after it. Each row opens its page on `screen` and does the rest itself.
describe('answers after the choice changed, and presses while one runs, served', () => {
  const chromium = chromiumForFile();
  let writer: Writer;

  beforeAll(async () => {
    writer = await startWriter({ provider: 'anthropic', article: ARTICLE });
    await addSite(writer.core, 'Beta', 'en');
    for (const name of ['Stakes', 'Poles'])
      await ok(writer.core, 'save_category', {
        category: { site_id: writer.siteId, name, description: '' },
      });
  });

  afterAll(async () => {
    await writer?.stop();
  });

  const rows: [string, string, (p: Page) => Promise<void>][] = [
    [
      'the connection assistant opened again for another domain asks about it and fills in its address',
      'Sites',
      async (p) => {
        const detect = await holdCalls(p, 'detect_platform');
        const editor = '.modal';
        await button(p, 'Edit').first().click();
        await p.getByRole('tab', { name: /Connect/ }).click();
        await button(p, 'Help me connect', editor).click();
        await expect.poll(() => detect.sent().length).toBe(1);
        await button(p, 'Close', `${editor} .assistant`).click();
        await p.getByRole('tab', { name: /Basics/ }).click();
        await p.locator(editor).getByLabel('Domain', { exact: true }).fill('new.test');
        await p.getByRole('tab', { name: /Connect/ }).click();
        await button(p, 'Help me connect', editor).click();
        await expect
          .poll(() => detect.sent().map((a) => a.domain), SLOW)
          .toEqual(['alpha.test', 'new.test']);
        await detect.answer(1, detection('new.test'));
        await detect.answer(0, detection('alpha.test'));
        await button(p, 'Fill in the form for me', editor).click();
        await expect
          .poll(() => p.getByLabel('Address articles are sent to').inputValue())
          .toBe('https://new.test/wp-json/quillory/v1/article');
      },
    ],
    [
      "bol.com's validation answered after Awin is chosen tells nothing under Awin",
      'Affiliate import',
      async (p) => {
        const validate = await holdCalls(p, 'affiliate_validate');
        await button(p, 'Validate').click();
        await expect.poll(() => validate.sent().length).toBe(1);
        await p.getByLabel(/^Affiliate network/).selectOption('awin');
        await p.getByText('Awin credentials').waitFor();
        await button(p, 'Validate').click();
        await expect
          .poll(() => validate.sent().map((a) => a.provider), SLOW)
          .toEqual(['bolcom', 'awin']);
        await validate.answer(1, { valid: false, message: 'Unknown publisher' });
        await p.locator('main').getByText('✗ Unknown publisher').waitFor();
        await validate.answer(0, { valid: true });
        await expect
          .poll(() => p.locator('main').getByText('✓ Credentials are valid').count())
          .toBe(0);
        await expect.poll(() => p.locator('main').getByText('✗ Unknown publisher').count()).toBe(1);
      },
    ],
    [
      "bol.com's search answered after Back and Awin offers none of its products under Awin",
      'Affiliate import',
      async (p) => {
        const search = await holdCalls(p, 'affiliate_search');
        const find = async () => {
          await button(p, 'Next', 'main .page-actions').click();
          await p.getByLabel('Search', { exact: true }).fill('tent');
          await p.getByLabel('Search', { exact: true }).press('Enter');
        };
        await find();
        await expect.poll(() => search.sent().length).toBe(1);
        await button(p, 'Back', 'main .page-actions').click();
        await p.getByLabel(/^Affiliate network/).selectOption('awin');
        await p.getByText('Awin credentials').waitFor();
        await find();
        await expect
          .poll(() => search.sent().map((a) => a.provider), SLOW)
          .toEqual(['bolcom', 'awin']);
        await search.answer(1, { products: [product('8710000000002', 'Awin tent')], total: 1 });
        await p.locator('.product-card', { hasText: 'Awin tent' }).waitFor();
        await search.answer(0, { products: [product('8710000000001', 'Bol tent')], total: 1 });
        await expect
          .poll(() => p.locator('.product-card', { hasText: 'Bol tent' }).count())
          .toBe(0);
        await expect
          .poll(() => p.locator('.product-card', { hasText: 'Awin tent' }).count())
          .toBe(1);
      },
    ],
    [
      "the library's hits asked for Alpha and answered after Beta is chosen are not shown",
      'Library',
      async (p) => {
        await answerWith(p, 'list_style_documents', [styleDoc(71, 'Tent guide')]);
        const search = await holdCalls(p, 'library_search');
        const query = p.getByLabel('Type an article topic or keyword');
        await pickSite(p, 'Alpha');
        await query.fill('tent');
        await query.press('Enter');
        await expect.poll(() => search.sent().length).toBe(1);
        await pickSite(p, 'Beta');
        await query.press('Enter');
        await expect.poll(() => search.sent().length, SLOW).toBe(2);
        await search.answer(1, [{ doc: 'Beta notes', text: 'Beta pitches tents.', score: 0.9 }]);
        await p.locator('main').getByText('Beta notes').waitFor();
        await search.answer(0, [{ doc: 'Alpha notes', text: 'Alpha pitches.', score: 0.9 }]);
        await expect.poll(() => p.locator('main').getByText('Alpha notes').count()).toBe(0);
      },
    ],
    [
      'the model picker lists the key typed while the list of the key before was on its way',
      'Settings',
      async (p) => {
        const [first, second] = ['sk-ant-first-key-000001', 'sk-ant-second-key-000002'];
        const listing = await holdCalls(p, 'list_models', (a) =>
          [first, second].includes(String(a.apiKey)),
        );
        const key = p.getByLabel('Anthropic API key', { exact: true });
        const keys = () => listing.sent().map((a) => a.apiKey);
        const list = (id: string) => ({ recommended: [{ id, tag: 'Fast' }], all: [] });
        // Both Claude pickers may list a key: the one with Refresh, and any whose list of the
        // stored key was still on its way.
        await key.fill(first);
        await pressBusy(p.getByRole('button', { name: /^(Refresh list|Loading…)$/ }).first());
        await expect.poll(keys).toContain(first);
        await key.fill(second);
        await expect.poll(keys, SLOW).toContain(second);
        const asked = keys();
        for (const [i, k] of asked.entries())
          if (k === second) await listing.answer(i, list('claude-second'));
        const models = p.getByLabel('Claude model', { exact: true }).locator('option');
        await expect
          .poll(() => models.allTextContents())
          .toContainEqual(expect.stringContaining('claude-second'));
        for (const [i, k] of asked.entries())
          if (k === first) await listing.answer(i, list('claude-first'));
        await expect
          .poll(async () =>
            (await models.allTextContents()).filter((m) => m.includes('claude-first')),
          )
          .toEqual([]);
      },
    ],
    [
      'a pipeline save answered after another site is chosen tells nothing over that pipeline',
      'Pipeline',
      async (p) => {
        const save = await holdCalls(p, 'save_pipeline');
        await p.locator('.step-label').first().fill('Write it all');
        await button(p, 'Save changes', 'main .page-actions').click();
        await expect.poll(() => save.sent().length).toBe(1);
        // What is on its way is no unsaved work: nothing asks.
        await p
          .locator('main .page-actions')
          .getByLabel('Site')
          .selectOption({ label: 'Only Alpha' });
        await button(p, 'Saved', 'main .page-actions').waitFor();
        await save.answer(0, 'core');
        await expect
          .poll(() =>
            p.locator('main').getByText('✓ Saved. New articles use this pipeline.').count(),
          )
          .toBe(0);
      },
    ],
    [
      'a second file chosen while the first is added is added after it',
      'Library',
      async (p) => {
        const add = await holdCalls(p, 'add_style_document');
        const chooser = p.locator('main input[type="file"]');
        const file = (name: string) => ({
          name,
          mimeType: 'text/plain',
          buffer: Buffer.from(name),
        });
        await chooser.setInputFiles(file('first.md'));
        await expect.poll(() => add.sent().length).toBe(1);
        await chooser.setInputFiles(file('second.md'));
        await add.answer(0, 1);
        await expect
          .poll(() => add.sent().map((a) => a.name), SLOW)
          .toEqual(['first.md', 'second.md']);
        await add.answer(1, 1);
        await p.locator('main').getByText('✓ 1 document(s) added').waitFor();
      },
    ],
    [
      "another category's Delete pressed while one is deleted deletes it after",
      'Categories',
      async (p) => {
        const remove = await holdCalls(p, 'delete_category');
        const row = (name: string) => p.locator('main li', { hasText: name });
        await button(p, 'Delete', 'main li:has-text("Stakes")').click();
        await expect.poll(() => remove.sent().length).toBe(1);
        await row('Poles').getByRole('button', { name: 'Delete' }).click();
        await remove.answer(0, 'core');
        await expect.poll(() => remove.sent().length, SLOW).toBe(2);
        await remove.answer(1, 'core');
        await row('Poles').waitFor({ state: 'detached' });
        await row('Stakes').waitFor({ state: 'detached' });
      },
    ],
    [
      "another library document's Delete pressed while one is deleted deletes it after",
      'Library',
      async (p) => {
        await answerWith(p, 'list_style_documents', [styleDoc(81, 'Maps'), styleDoc(82, 'Knots')]);
        const remove = await holdCalls(p, 'delete_style_document');
        const row = (name: string) => p.locator('main li', { hasText: name });
        // The list loads again for the site picked, with the documents above.
        await pickSite(p, 'Alpha');
        await row('Maps').getByRole('button', { name: 'Delete' }).click();
        await expect.poll(() => remove.sent().length).toBe(1);
        await row('Knots').getByRole('button', { name: 'Delete' }).click();
        await remove.answer(0, null);
        await expect.poll(() => remove.sent().map((a) => a.id), SLOW).toEqual([81, 82]);
        await remove.answer(1, null);
      },
    ],
    [
      'the site editor keeps a category that failed to save, with its failure',
      'Sites',
      async (p) => {
        await answerWith(p, 'site_setup_generate', {
          tone_of_voice: { formality: 'informal', audience_type: 'campers', tone_descriptors: [] },
          search_intents: ['informational'],
          cluster_size: { min_articles: 4, max_articles: 8 },
          review_mode: 'draft',
          min_posts_per_day: 1,
          max_posts_per_day: 1,
          total_posts_target: 50,
          categories: [
            { name: 'Food', description: '' },
            { name: 'Toys', description: '' },
          ],
          extra_instructions: '',
        });
        await answerWith(p, 'save_site', writer.siteId);
        const saved = await holdCalls(p, 'save_category');
        const editor = p.locator('.modal');
        await button(p, 'Edit').first().click();
        await p.getByRole('tab', { name: /Brand & style/ }).click();
        await button(p, 'Start the assistant', '.modal').click();
        await editor.locator('.assistant textarea').first().fill('Camping gear for families');
        await button(p, 'Create my setup', '.modal').click();
        await button(p, 'Use this setup', '.modal').click();
        await button(p, 'Save', '.modal .editor-footer').click();
        await saved.answer(0, { fails: 'This entry already exists' });
        await saved.answer(1, 3);
        await editor.getByText('✗ Food: This entry already exists').waitFor();
        await editor.getByText('Categories that will be created when you save: Food').waitFor();
      },
    ],
  ];

  it.each(rows)('%s', async (_what, screen, act) => {
    const { page } = await chromium.open();
    await answerWith(page, 'affiliate_providers', NETWORKS);
    await answerWith(page, 'affiliate_site_state', {
      providers: ['bolcom', 'awin'],
      masterfeed_provider: 'bolcom',
      credentials: { bolcom: { client_id: 'stored-id' }, awin: { api_key: 'stored-key' } },
      language: 'en',
    });
    await answerWith(page, 'affiliate_categories', []);
    await visit(page, writer.core, screen);
    await page.locator('main h1').first().waitFor();
    await page.locator('.load-waiting').first().waitFor({ state: 'detached' });
    // The import starts on a site chosen, with the stored credentials in the form.
    if (screen === 'Affiliate import') {
      await page.locator('main select').first().selectOption({ label: 'Alpha' });
      await page.getByLabel('Client ID *').waitFor();
    }
    await act(page);
  });
});
