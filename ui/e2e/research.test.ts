import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startModelStub, type ModelStub } from './modelStub';
import {
  LANGS,
  SLOW,
  addSite,
  answerDiscard,
  ok,
  openScreen,
  shot,
  text,
  until,
  visit,
} from './screens';
import { startSearchStub, type SearchStub } from './searchStub';
import { openBrowser, startCore, type Browser, type Core } from './support';

const SEED = 'crm software';
const WORDS = ['gratis', 'kosten', 'vergelijken', 'mkb', 'online', 'beste', 'app', 'cloud'];

// The seed suggests eight longer keywords, each of those five more: with the related
// searches and questions of the web search that is more than one page of 50.
function suggestions(query: string): string[] {
  const extra = query === SEED ? WORDS : query.startsWith(SEED) ? WORDS.slice(0, 5) : [];
  return extra.map((w) => `${query} ${w}`);
}

const SERP = {
  organic: [
    { title: 'CRM software vergelijken', link: 'https://crm.test/a', snippet: 'Alle pakketten.' },
    { title: 'Forum: welke CRM?', link: 'https://forum.test/b', snippet: 'Vraag van een lezer.' },
  ],
  relatedSearches: [{ query: 'crm systeem' }, { query: 'klantbeheer software' }],
  peopleAlsoAsk: [{ question: 'Wat is een CRM?' }, { question: 'Welke CRM is gratis?' }],
  ads: [{ title: 'Advertentie' }],
};

interface Item {
  id: number;
  keyword: string;
}

const messages = (body: Record<string, unknown>) =>
  (body.messages as { role: string; content: string }[]) ?? [];

// The analysis and clustering prompts get answers about the keywords they list; anything
// else is the cluster plan of the topic a promotion creates.
function reply(body: Record<string, unknown>): string {
  const system = messages(body).find((m) => m.role === 'system')?.content ?? '';
  const user = messages(body).find((m) => m.role === 'user')?.content ?? '';
  if (system.includes('SEO analyst')) {
    const items = JSON.parse(user) as Item[];
    return JSON.stringify({
      keywords: items.map((k, i) => ({
        id: k.id,
        keyword: k.keyword,
        serp_weakness_score: 90 - i * 5,
        intent_type: i % 2 === 0 ? 'commercial' : 'informational',
        intent_score: 70,
      })),
    });
  }
  if (system.includes('topical clusters')) {
    const items = JSON.parse(user) as Item[];
    const free = items.filter((k) => k.keyword.includes('gratis'));
    const rest = items.filter((k) => !k.keyword.includes('gratis'));
    return JSON.stringify({
      clusters: [
        {
          name: 'CRM software kiezen',
          type: 'pillar',
          description: 'Welke CRM past bij welk bedrijf.',
          pillar_keyword: SEED,
          keyword_ids: rest.map((k) => k.id),
        },
        {
          name: 'Gratis CRM',
          type: 'money',
          description: 'Gratis pakketten en hun grenzen.',
          pillar_keyword: `${SEED} gratis`,
          keyword_ids: free.map((k) => k.id),
        },
      ],
    });
  }
  return JSON.stringify({
    pillar: { title: 'CRM gids', focus_keyword: 'crm gids', content_intent: 'informational' },
    cluster_articles: [{ title: 'CRM voor het mkb', focus_keyword: 'crm mkb' }],
  });
}

interface SessionRow {
  id: number;
  status: string;
}

describe('the keyword research screen, served', () => {
  let core: Core;
  let browser: Browser;
  let model: ModelStub;
  let search: SearchStub;
  let siteId: number;

  beforeAll(async () => {
    model = await startModelStub();
    model.reply = reply;
    search = await startSearchStub();
    search.suggest = suggestions;
    search.search = () => SERP;
    browser = await openBrowser();
  });

  // Each test has its own program: the sessions list spans all sites.
  beforeEach(async () => {
    core = await startCore({ base: { serper: search.base, suggest: search.base } });
    await ok(core, 'save_settings', {
      values: {
        text_provider: 'openai',
        openai_api_key: 'sk-research-1',
        openai_base_url: model.base,
        serper_api_key: 'serper-research-1',
        keyword_topup: '0',
      },
    });
    siteId = await addSite(core, 'Alpha');
    await addSite(core, 'Kyoto', 'ja');
  });

  afterEach(async () => {
    // No test's page logs an error; the page leaves before its core stops.
    const errors = browser.errors.splice(0);
    await browser.page.goto('about:blank');
    await core?.stop();
    expect(errors).toEqual([]);
  });

  afterAll(async () => {
    await browser?.close();
    await search?.close();
    await model?.close();
  });

  const notice = () => browser.page.locator('.page > .notice');
  const sessions = async () =>
    (await ok(core, 'kr_list_sessions', { siteId: null, search: null })) as SessionRow[];
  const rows = () => browser.page.locator('table.table tbody tr');
  const scores = async () =>
    (await rows().locator('td:nth-child(6)').allTextContents()).map(Number);
  // A finished session of the seed for Alpha, as the form starts it, opened on its view.
  const researched = async (open = true) => {
    const id = (await ok(core, 'kr_create_session', {
      siteId,
      seeds: [SEED],
      language: 'nl',
      country: 'nl',
      maxDepth: 2,
      maxKeywords: 150,
      maxSerpAnalysis: 10,
    })) as number;
    await until<SessionRow[]>(core, 'kr_list_sessions', { siteId: null, search: null }, (all) =>
      all.some((s) => s.id === id && s.status === 'completed'),
    );
    if (!open) return;
    await visit(browser.page, core, 'Keyword research');
    await browser.page.getByRole('button', { name: SEED }).click();
    await browser.page.getByText('Page 1 / 2').waitFor();
  };

  it('starts a session and shows the run until its end fills the view', async () => {
    const { page } = browser;
    await visit(page, core, 'Keyword research');
    const asked = search.received.length;
    await page.getByRole('button', { name: '+ New research' }).first().click();
    await page.getByRole('heading', { name: 'New keyword research' }).waitFor();
    await page.getByText('✓ Serper key: related searches').waitFor();
    await page.getByText('Uses 1 Serper credit each').waitFor();
    await page.locator('textarea').fill(`${SEED}\n\n   `);
    await page.getByText('Seed keywords (1/5)').waitFor();
    await page.getByLabel('Max SERP analyses (10-150)').fill('10');
    await shot(page, 'research-form-en');

    const release = search.hold();
    const running = page.getByText(
      'Research is running (discovering). 0 keywords found so far. Results update automatically.',
    );
    try {
      await page.getByRole('button', { name: 'Start research' }).click();
      await running.waitFor();
      await page.getByText('Keywords will appear here…').waitFor();
      await page.getByRole('heading', { name: SEED }).waitFor();
      await expect
        .poll(() => page.getByRole('button', { name: 'Delete', exact: true }).count())
        .toBe(0);
      await shot(page, 'research-running-en');
    } finally {
      release();
    }

    // No click: the event at the end of the run brings the figures in.
    await page.locator('.research-badge', { hasText: 'completed' }).waitFor(SLOW);
    await running.waitFor({ state: 'detached' });
    await page.getByText('Page 1 / 2').waitFor();
    await expect.poll(() => rows().count()).toBe(50);
    await page.locator('.research-cluster', { hasText: 'CRM software kiezen' }).waitFor();
    await page.getByRole('button', { name: 'Delete', exact: true }).waitFor();
    const mine = search.received.slice(asked);
    expect(mine.find((r) => r.path === '/complete/search')).toBeDefined();
    const serp = mine.find((r) => r.path === '/search')!;
    expect(serp.headers['x-api-key']).toBe('serper-research-1');
    expect(serp.body).toMatchObject({ q: SEED, gl: 'nl', hl: 'nl' });
    expect((await sessions())[0].status).toBe('completed');
  });

  it('flips the sort of Score and goes back to page 1', async () => {
    const { page } = browser;
    await researched();
    await page.getByRole('button', { name: 'Next →' }).click();
    await page.getByText('Page 2 / 2').waitFor();
    const score = page.locator('thead').getByRole('button', { name: /^Score/ });
    await expect.poll(() => score.textContent()).toBe('Score ↓');
    // Page 2 of the descending order ends with the lowest score of all.
    await expect.poll(async () => (await scores()).length, SLOW).toBeGreaterThan(0);
    const lowest = Math.min(...(await scores()));

    await score.click();
    await page.getByText('Page 1 / 2').waitFor();
    await expect.poll(() => score.textContent(), SLOW).toBe('Score ↑');
    // The heading flips at once; the rows follow when the new page arrives.
    const sortedBy = async (order: (a: number, b: number) => number) => {
      const shown = await scores();
      return shown.length > 0 && shown.join() === [...shown].sort(order).join() ? shown : null;
    };
    await expect.poll(() => sortedBy((a, b) => a - b), SLOW).not.toBeNull();
    const ascending = await scores();
    expect(ascending).toEqual([...ascending].sort((a, b) => a - b));
    expect(ascending[0]).toBe(lowest);

    await score.click();
    await expect.poll(() => score.textContent(), SLOW).toBe('Score ↓');
    await expect.poll(() => sortedBy((a, b) => b - a), SLOW).not.toBeNull();
    const descending = await scores();
    expect(descending).toEqual([...descending].sort((a, b) => b - a));
  });

  it('promotes a cluster with nulls for empty fields; the topic shows on Topics', async () => {
    const { page } = browser;
    await researched();
    const card = page.locator('.research-cluster', { hasText: 'Gratis CRM' });
    await card.getByRole('button', { name: 'Promote to topic' }).click();
    await card.getByLabel('min').fill('4');
    await shot(page, 'research-promotion-en');
    const sent = page.waitForRequest((r) => r.url().includes('/invoke/kr_promote_cluster'));
    await card.getByRole('button', { name: 'Confirm' }).click();
    const body = (await sent).postDataJSON() as Record<string, unknown>;
    expect(body).toMatchObject({ categoryId: null, clusterMin: 4, clusterMax: null });
    await notice().getByText('✓ Topic created, cluster generation started (see Topics)').waitFor();
    await card.getByText('✓ Topic: Gratis CRM').waitFor();

    await openScreen(page, 'Topics');
    await page.getByText('Gratis CRM').first().waitFor();
    const topics = (await ok(core, 'list_topics', { siteId })) as { name: string }[];
    expect(topics.map((t) => t.name)).toContain('Gratis CRM');
  });

  it('shows the command refusing an emptied depth field', async () => {
    const { page } = browser;
    await visit(page, core, 'Keyword research');
    await page.getByRole('button', { name: '+ New research' }).first().click();
    await page.locator('textarea').fill('crm app');
    await page.getByLabel('Autosuggest depth (1-3)').fill('');
    const before = (await sessions()).length;
    await page.getByRole('button', { name: 'Start research' }).click();
    // Shown where Start was pressed.
    await page.locator('main').getByText('✗ Max depth must be between 1 and 3').waitFor();
    expect((await sessions()).length).toBe(before);
  });

  it('puts the language of a site outside the ten first', async () => {
    const { page } = browser;
    await visit(page, core, 'Keyword research');
    await page.getByRole('button', { name: '+ New research' }).first().click();
    const language = page.locator('.page').getByLabel('Language', { exact: true });
    await expect
      .poll(async () => (await language.locator('option').allTextContents())[0])
      .toBe('nl');
    await page
      .locator('.page')
      .getByLabel('Site', { exact: true })
      .selectOption({ label: 'Kyoto' });
    await expect.poll(() => language.inputValue(), SLOW).toBe('ja');
    await expect
      .poll(() => language.locator('option').allTextContents())
      .toEqual(['ja', 'nl', 'en', 'de', 'fr', 'es', 'it', 'pt', 'pl', 'sv', 'da']);
    await page.getByRole('button', { name: '← Back' }).click();
  });

  it.each(LANGS)('speaks %s', async (lang) => {
    const { page } = browser;
    await researched(false);
    await visit(page, core, 'Keyword research', lang);
    const row = page.getByRole('button', { name: SEED });
    await row.getByText(text(lang, '{n} clusters', { n: 2 }), { exact: false }).waitFor();

    await page
      .getByRole('button', { name: text(lang, '+ New research') })
      .first()
      .click();
    await page.getByText(text(lang, 'Seed keywords ({n}/5)', { n: 0 })).waitFor();
    await page.getByText(text(lang, 'Google Autosuggest discovery: always.')).waitFor();
    await page.getByText(text(lang, 'Uses 1 Serper credit each')).waitFor();
    await page.locator('textarea').fill(`${SEED}\ncrm app`);
    await page.getByText(text(lang, 'Seed keywords ({n}/5)', { n: 2 })).waitFor();
    await shot(page, `research-form-${lang}`);

    // The typed seeds are dropped only after the question.
    await page.getByRole('button', { name: text(lang, '← Back') }).click();
    await answerDiscard(page, 'OK', lang);
    await row.click();
    await page.getByText(text(lang, 'Score distribution')).waitFor();
    await page.getByText(text(lang, 'Total keywords')).waitFor();
    await page.locator('.research-badge', { hasText: text(lang, 'completed') }).waitFor();
    await page.locator('.research-badge', { hasText: text(lang, 'money') }).waitFor();
    await page.getByText(text(lang, 'Page {page} / {pages}', { page: 1, pages: 2 })).waitFor();
    await expect
      .poll(() => page.locator('thead th').allTextContents())
      .toEqual([
        `${text(lang, 'Keyword')}`,
        `${text(lang, 'Intent')}`,
        `${text(lang, 'Weakness')}`,
        `${text(lang, 'Volume')}`,
        `${text(lang, 'CPC')}`,
        `${text(lang, 'Score')} ↓`,
        `${text(lang, 'Cluster')}`,
      ]);
    await rows()
      .locator('td', { hasText: text(lang, 'commercial') })
      .first()
      .waitFor();
    // Tall enough for the whole view: the frame scrolls inside the window.
    await page.setViewportSize({ width: 1280, height: 2200 });
    await shot(page, `research-session-${lang}`);
    await page.setViewportSize({ width: 1280, height: 820 });
  });

  it('asks inline before deleting and returns to the list', async () => {
    const { page } = browser;
    await researched();
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    await page.getByRole('button', { name: 'Yes, delete' }).waitFor();
    await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    await page.getByRole('button', { name: 'Yes, delete' }).click();
    await page.getByRole('button', { name: '+ New research' }).first().waitFor();
    await page.getByText('No keyword research yet. Start one with a few seed keywords.').waitFor();
    expect(await sessions()).toEqual([]);
  });
});
