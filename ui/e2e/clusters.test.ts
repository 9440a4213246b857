import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startModelStub, type ModelStub } from './modelStub';
import { LANGS, SLOW, addSite, ok, shot, text, until, visit, type Lang } from './screens';
import { openBrowser, startCore, type Browser, type Core } from './support';

// A cluster plan whose pillar is named after the topic the prompt is about.
function plan(body: Record<string, unknown>): string {
  const coffee = JSON.stringify(body).includes('Coffee');
  const stem = coffee ? 'coffee grinders' : 'trail shoes';
  return JSON.stringify({
    pillar: { title: `${stem} guide`, focus_keyword: stem, content_intent: 'informational' },
    cluster_articles: [
      { title: `${stem} for beginners`, focus_keyword: `${stem} beginners` },
      { title: `best ${stem}`, focus_keyword: `best ${stem}`, content_intent: 'comparison' },
    ],
  });
}

interface Agenda {
  scheduled_at: string | null;
  created_at: string;
}

const LOCALES: Record<Lang, string> = { en: 'en-GB', nl: 'nl-NL', es: 'es-ES' };

describe('the clusters and agenda screens, served', () => {
  let core: Core;
  let browser: Browser;
  let stub: ModelStub;

  beforeAll(async () => {
    stub = await startModelStub();
    stub.reply = plan;
    core = await startCore();
    await ok(core, 'save_settings', {
      values: {
        text_provider: 'openai',
        openai_api_key: 'sk-clusters-1',
        openai_base_url: stub.base,
        keyword_topup: '0',
      },
    });
    const site = await addSite(core, 'Alpha');
    for (const name of ['Trail shoes', 'Coffee']) {
      const id = (await ok(core, 'save_topic', {
        topic: { site_id: site, name, keywords: [] },
      })) as number;
      await ok(core, 'topic_generate_cluster', { id, fromSuggestions: false });
      await until<{ status: string }>(core, 'get_topic', { id }, (t) => t.status === 'generated');
    }
    browser = await openBrowser();
  });

  afterAll(async () => {
    await browser?.close();
    await core?.stop();
    await stub?.close();
  });

  const names = () => browser.page.locator('.plain-list > li strong').allTextContents();

  it.each([
    ['spaces show every cluster', '   ', ['Coffee grinders guide', 'Trail shoes guide']],
    ['capitals find lower-case names', 'GRINDERS', ['Coffee grinders guide']],
    ['nothing found says so', 'boats', []],
  ])('a search of %s', async (_name, search, expected) => {
    const { page } = browser;
    await visit(page, core, 'Clusters');
    await page.getByLabel('Search…').fill(search);
    await expect.poll(async () => (await names()).sort(), SLOW).toEqual(expected);
    if (expected.length === 0)
      await page.getByText('No clusters yet. Generate one from a topic.').waitFor();
  });

  it('applies the automatic template to the unwritten briefs', async () => {
    const { page } = browser;
    await visit(page, core, 'Clusters');
    await page.locator('li', { hasText: 'Trail shoes guide' }).getByRole('button').click();
    const win = page.getByRole('dialog');
    await win.getByRole('heading', { name: 'Trail shoes guide' }).waitFor();
    await expect.poll(async () => (await win.locator('.chip').allTextContents())[0]).toBe('pillar');
    await win.getByRole('button', { name: 'Apply' }).click();
    await win.getByText('✓ Applied to 3 articles').waitFor();
    await shot(page, 'cluster-window-en');
    await page.keyboard.press('Escape');
  });

  it('heads each day with its own date west of UTC and marks pending briefs', async () => {
    const { page } = browser;
    const cdp = await browser.context.newCDPSession(page);
    try {
      await cdp.send('Emulation.setTimezoneOverride', { timezoneId: 'America/Los_Angeles' });
      const rows = (await ok(core, 'list_agenda', { siteId: null, clusterId: null })) as Agenda[];
      const keys = [...new Set(rows.map((r) => (r.scheduled_at || r.created_at).slice(0, 10)))];
      for (const lang of LANGS) {
        await visit(page, core, 'Content agenda', lang);
        await page.getByText(text(lang, 'estimate')).first().waitFor();
        const written = new Intl.DateTimeFormat(LOCALES[lang], {
          weekday: 'long',
          day: 'numeric',
          month: 'long',
          timeZone: 'UTC',
        });
        await expect
          .poll(() => page.locator('.page section h2').allTextContents())
          .toEqual(keys.sort().map((k) => written.format(new Date(`${k}T12:00:00Z`))));
        await shot(page, `agenda-${lang}`);
      }
    } finally {
      await cdp.send('Emulation.setTimezoneOverride', { timezoneId: '' });
      await cdp.detach();
    }
  });

  it('puts a scheduled brief and an unscheduled one created that day in one group', async () => {
    const { page } = browser;
    const site = await addSite(core, 'Beta');
    const add = (lines: string, schedule: boolean) =>
      ok(core, 'add_briefs', {
        siteId: site,
        lines,
        articleType: 'general',
        contentIntent: 'informational',
        schedule,
        templateId: null,
      });
    await add('Beta planned', true);
    await add('Beta unplanned', false);
    const rows = (await ok(core, 'list_agenda', { siteId: site, clusterId: null })) as (Agenda & {
      title: string;
    })[];
    const planned = rows.find((r) => r.title === 'Beta planned')!;
    const unplanned = rows.find((r) => r.title === 'Beta unplanned')!;
    expect(unplanned.scheduled_at).toBeNull();
    const day = unplanned.created_at.slice(0, 10);
    expect(planned.scheduled_at?.slice(0, 10)).toBe(day);

    await visit(page, core, 'Content agenda');
    const group = page.locator(`section[data-day="${day}"]`);
    await group.getByText('Beta unplanned').waitFor();
    await group.getByText('Beta planned').waitFor();
    await expect.poll(() => page.locator('section', { hasText: 'Beta planned' }).count()).toBe(1);
  });

  it.each(LANGS)('speaks %s', async (lang) => {
    const { page } = browser;
    await visit(page, core, 'Clusters', lang);
    await page
      .getByText(text(lang, '{n} articles', { n: 3 }), { exact: false })
      .first()
      .waitFor();
    await shot(page, `clusters-${lang}`);
    await page.locator('li', { hasText: 'Coffee grinders guide' }).getByRole('button').click();
    await page
      .getByRole('dialog')
      .getByText(text(lang, 'Article template for the unwritten articles'))
      .first()
      .waitFor();
    await shot(page, `cluster-window-${lang}`);
    await page.keyboard.press('Escape');
  });
});
