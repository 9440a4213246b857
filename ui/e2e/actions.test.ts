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
  // -- end Articles, Queue, Pipeline, Library

  // -- Research, Learning, Products, Affiliate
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
    act: async (p) => {
      const busy = (await p.locator('main [aria-busy="true"]').count()) > 0;
      await press('Remove', 'main .site-card')(p);
      if (!busy)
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
