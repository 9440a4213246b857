import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startModelStub, type ModelStub } from './modelStub';
import { LANGS, SLOW, addSite, ok, shot, text, until, visit } from './screens';
import { openBrowser, startCore, type Browser, type Core } from './support';

// One answer serves every planning prompt: each job reads only its own keys.
const ANSWER = {
  suggestions: [
    {
      name: 'Trail running',
      description: 'Shoes, routes and training for trails.',
      strategic_intent: 'traffic',
      estimated_articles: 12,
      category_slug: 'running',
    },
    {
      name: 'Running watches',
      description: 'Which watch fits which runner.',
      strategic_intent: 'money',
      estimated_articles: 8,
      category_slug: 'running',
    },
  ],
  description: 'Everything about trail shoes.',
  keywords: ['trail shoes', 'best trail shoes'],
  cluster_ideas: ['grip', 'cushioning'],
  cluster_size: { min: 6, max: 12 },
  pillar: {
    title: 'Trail shoes guide',
    focus_keyword: 'trail shoes',
    content_intent: 'informational',
  },
  cluster_articles: [
    { title: 'Trail shoe grip', focus_keyword: 'trail shoe grip', content_intent: 'informational' },
    { title: 'Best trail shoes', focus_keyword: 'best trail shoes', content_intent: 'comparison' },
  ],
};

interface TopicRow {
  id: number;
  name: string;
  status: string;
  keywords: string;
}

describe('the topics screen, served', () => {
  let core: Core;
  let browser: Browser;
  let stub: ModelStub;
  let siteId: number;

  beforeAll(async () => {
    stub = await startModelStub();
    stub.reply = () => JSON.stringify(ANSWER);
    browser = await openBrowser();
  });

  // Each test has its own program: the ideas, topics and their jobs belong to one site.
  beforeEach(async () => {
    core = await startCore();
    await ok(core, 'save_settings', {
      values: {
        text_provider: 'openai',
        openai_api_key: 'sk-topics-1',
        openai_base_url: stub.base,
        // The keyword top-up would ask the suggestion service.
        keyword_topup: '0',
      },
    });
    siteId = await addSite(core, 'Alpha');
    await ok(core, 'save_category', {
      category: { site_id: siteId, name: 'Running', description: '' },
    });
  });

  afterEach(async () => {
    await core?.stop();
  });

  afterAll(async () => {
    await browser?.close();
    await stub?.close();
  });

  const notice = () => browser.page.locator('.page > .notice');
  const topics = async (site = siteId) =>
    (await ok(core, 'list_topics', { siteId: site })) as TopicRow[];
  const topic = async (id: number) => (await ok(core, 'get_topic', { id })) as TopicRow;
  const windowOf = () => browser.page.getByRole('dialog');
  // A topic of the site with its cluster plan written.
  const planned = async (name: string) => {
    const id = (await ok(core, 'save_topic', {
      topic: { site_id: siteId, name, keywords: [] },
    })) as number;
    await ok(core, 'topic_generate_cluster', { id, fromSuggestions: false });
    await until<TopicRow>(core, 'get_topic', { id }, (t) => t.status === 'generated');
    return id;
  };

  it('suggests topic ideas, toggles one and turns an approved one into a cluster', async () => {
    const { page } = browser;
    await visit(page, core, 'Topics');
    const release = stub.hold();
    try {
      await page.getByRole('button', { name: 'Suggest topics' }).click();
      await page.getByText('generating…').waitFor();
    } finally {
      release();
    }
    const idea = page.locator('li', { hasText: 'Running watches' });
    await idea.getByText('~8 articles', { exact: false }).waitFor();
    await idea.getByRole('button', { name: '✓ approved' }).click();
    await idea.getByRole('button', { name: 'rejected', exact: true }).waitFor();
    await expect
      .poll(() => idea.getByRole('button', { name: 'Create cluster' }).isDisabled())
      .toBe(true);
    await shot(page, 'topics-ideas-en');

    const first = page.locator('li', { hasText: 'Trail running' });
    await first.getByRole('button', { name: 'Create cluster' }).click();
    await notice().getByText('✓ Cluster generation started').waitFor();
    await page.locator('li', { hasText: 'Trail running' }).getByText('Open').first().waitFor();
    await expect
      .poll(async () => (await topics()).map((t) => t.name), SLOW)
      .toContain('Trail running');
  });

  it('autofills without saving, saves typed keyword lines and keeps the window', async () => {
    const { page } = browser;
    await visit(page, core, 'Topics');
    const before = (await topics()).length;
    await page.getByRole('button', { name: '+ New topic' }).click();
    const win = windowOf();
    await win.getByRole('heading', { name: 'New topic' }).waitFor();
    await expect.poll(() => win.getByRole('button', { name: 'Delete' }).count()).toBe(0);
    await win.getByLabel('Name').fill('Trail shoes');
    await win.getByRole('button', { name: 'Autofill' }).click();
    await win.getByText('✓ Filled in. Review and save.').waitFor();
    await expect
      .poll(() => win.getByLabel('Description').inputValue())
      .toBe('Everything about trail shoes.');
    await expect.poll(() => win.getByLabel('Cluster size max (optional)').inputValue()).toBe('12');
    expect((await topics()).length).toBe(before);

    const keywords = win.getByLabel('Keywords (one per line, max 20)');
    await keywords.fill('');
    await keywords.pressSequentially('hiking boots ');
    await keywords.press('Enter');
    await keywords.pressSequentially('trail shoes');
    await expect.poll(() => keywords.inputValue()).toBe('hiking boots \ntrail shoes');
    await win.getByRole('button', { name: 'Save', exact: true }).click();
    await win.getByRole('button', { name: 'Delete' }).waitFor();
    await win.getByRole('heading', { name: 'Trail shoes' }).waitFor();
    await win.getByRole('button', { name: 'Generate cluster plan' }).waitFor();
    const saved = (await topics()).find((t) => t.name === 'Trail shoes')!;
    expect(JSON.parse((await topic(saved.id)).keywords)).toEqual(['hiking boots', 'trail shoes']);
    await shot(page, 'topics-window-en');

    await win.getByRole('button', { name: 'Generate cluster plan' }).click();
    await notice().getByText('✓ Generating cluster plan').waitFor();
    await windowOf().waitFor({ state: 'detached' });
    await expect.poll(async () => (await topic(saved.id)).status, SLOW).toBe('generated');
  });

  it('refuses an expansion of 2 with the core message', async () => {
    const { page } = browser;
    await planned('Trail shoes');
    await visit(page, core, 'Topics');
    const row = page.locator('li', { hasText: 'Trail shoes' });
    await row.getByRole('button', { name: 'Open' }).click();
    const win = windowOf();
    await win.getByRole('button', { name: 'Expand cluster' }).click();
    const ask = page.getByRole('alertdialog');
    await ask.getByText('How many extra articles (3-50)?').waitFor();
    await expect.poll(() => ask.getByRole('textbox').inputValue()).toBe('10');
    await ask.getByRole('textbox').fill('2');
    await ask.getByRole('button', { name: 'OK' }).click();
    // Refused where Expand was pressed, in the window.
    await win.getByText('✗ Choose 3-50 articles').waitFor();
    await win.getByRole('button', { name: 'Expand cluster' }).waitFor();
    await page.keyboard.press('Escape');
    await win.waitFor({ state: 'detached' });
  });

  it('restarts a stuck expansion with 10 articles', async () => {
    const { page } = browser;
    const id = await planned('Trail shoes');
    await visit(page, core, 'Topics');
    const release = stub.hold();
    try {
      await ok(core, 'topic_expand', { id, count: 5 });
      const row = page.locator('li', { hasText: 'Trail shoes' });
      const retry = row.getByRole('button', { name: 'Retry' });
      await retry.waitFor();
      await expect.poll(() => retry.getAttribute('title')).toBe('Stuck? Start this step again.');
      const asked = stub.of('/v1/chat/completions').length;
      await retry.click();
      await notice().getByText('✓ Started again').waitFor();
      await expect.poll(() => stub.of('/v1/chat/completions').length, SLOW).toBeGreaterThan(asked);
      const last = JSON.stringify(stub.of('/v1/chat/completions').at(-1)!.body);
      expect(last).toContain('with 10 NEW articles');
    } finally {
      release();
    }
    await expect.poll(async () => (await topic(id)).status, SLOW).not.toBe('expanding');
  });

  it('shows the topics and categories of the chosen site', async () => {
    const { page } = browser;
    await ok(core, 'save_topic', { topic: { site_id: siteId, name: 'Trail shoes', keywords: [] } });
    const beta = await addSite(core, 'Beta');
    await ok(core, 'save_category', {
      category: { site_id: beta, name: 'Cycling', description: '' },
    });
    await ok(core, 'save_topic', { topic: { site_id: beta, name: 'Gravel bikes', keywords: [] } });
    await visit(page, core, 'Topics');
    await page.getByText('Trail shoes').waitFor();
    await page.getByLabel('Site').selectOption({ label: 'Beta' });
    await page.getByText('Gravel bikes').waitFor();
    await expect.poll(() => page.getByText('Trail shoes').count()).toBe(0);
    await page.getByRole('button', { name: '+ New topic' }).click();
    await expect
      .poll(() => windowOf().getByLabel('Category').locator('option').allTextContents())
      .toEqual(['—', 'Cycling']);
    await page.keyboard.press('Escape');
  });

  it.each(LANGS)('speaks %s', async (lang) => {
    const { page } = browser;
    await planned('Trail shoes');
    await ok(core, 'site_ideas_generate', { siteId });
    await until<{ id: number; settings: unknown }[]>(core, 'list_sites', {}, (sites) =>
      JSON.stringify(sites.find((s) => s.id === siteId)?.settings ?? '').includes(
        'Running watches',
      ),
    );
    await visit(page, core, 'Topics', lang);
    for (const key of ['Suggest topics', '+ New topic', 'Topic ideas', 'Discard all'])
      await page.getByText(text(lang, key), { exact: true }).first().waitFor();
    await shot(page, `topics-${lang}`);
    await page.locator('li', { hasText: 'Trail shoes' }).getByRole('button').last().click();
    for (const key of ['Strategic intent', 'Expand cluster', 'Optimise keywords'])
      await windowOf().getByText(text(lang, key), { exact: true }).first().waitFor();
    await shot(page, `topics-window-${lang}`);
    await page.keyboard.press('Escape');
  });
});
