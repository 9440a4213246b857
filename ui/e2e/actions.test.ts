import type { Page, Request } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { LOAD_PATIENCE_MS } from '../src/bridge/useLiveData';
import { ok, visit } from './screens';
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

const FAILED = '✗ database is locked';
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
  act: (page: Page) => Promise<void>;
  // Where the notice must be (a row, a section, `.modal`); `main` when not given.
  near?: (page: Page) => ReturnType<Page['locator']>;
}

// Forced: a busy control is aria-disabled, and the second press of a hung row must reach it.
const press =
  (name: string | RegExp, within = 'main') =>
  (p: Page) =>
    p.locator(within).getByRole('button', { name }).first().click({ force: true });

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
  // -- end Categories, Topics, Clusters, Agenda, Templates

  // -- Articles, Queue, Pipeline, Library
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
    act: press('✕ Camping stoves'),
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
  // -- end Research, Learning, Products, Affiliate

  // -- Settings, Analytics
  // -- end Settings, Analytics

  // -- Sites, Integrations, Dashboard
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
    await row.act(page);
    if (how === 'hangs') {
      await expect.poll(calls).toBe(1);
      await row.act(page);
      await page.clock.fastForward(LOAD_PATIENCE_MS);
    }
    const notice = near.getByText(how === 'fails' ? FAILED : LATE);
    await notice.waitFor();
    expect(await notice.isVisible()).toBe(true);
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
      expect(await page.getByText('No sites yet').count()).toBe(0);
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
