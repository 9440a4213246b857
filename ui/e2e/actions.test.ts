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

// A busy control is pressed as a user can (it stays focusable), not waited for.
const press =
  (name: string | RegExp, within = 'main') =>
  async (p: Page) => {
    const control = p.locator(within).getByRole('button', { name }).first();
    await control.click({ force: (await control.getAttribute('aria-busy')) === 'true' });
  };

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
  // Articles, Pipeline
  // Presses that ask first: OK, unless the control is busy (then nothing asks).
  ...(
    [
      ['deleting an article', 'Articles', 'delete_article', /^✕ Best tents$/, 'main li'],
      ["the pipeline's Reset", 'Pipeline', 'reset_pipeline', 'Reset', 'main .page-actions'],
    ] as const
  ).map(([place, screen, cmd, name, near]): ActionRow => ({
    place,
    screen,
    cmd,
    act: async (p) => {
      const control = p.locator('main').getByRole('button', { name }).first();
      const busy = (await control.getAttribute('aria-busy')) === 'true';
      await control.click({ force: busy });
      if (!busy)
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
