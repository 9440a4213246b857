import type { Page, Request, Route } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { addSite, ok, text, until, visit, type Lang } from './screens';
import { startSearchStub, type SearchStub } from './searchStub';
import { chromiumForFile, startCore, type Core } from './support';

interface SessionRow {
  id: number;
  status: string;
}

interface SiteState {
  credentials: Record<string, Record<string, string>>;
}

// What each site holds, told apart on screen by these words.
const MARK = { Alpha: 'crimson', Beta: 'azure' } as const;
type Name = keyof typeof MARK;

const pickSite = (name: Name) => (p: Page) =>
  p.locator('main .page-actions').getByRole('combobox', { name: 'Site' }).selectOption(name);

// A choice whose load answers late: the screen, the load, how the user picks a site and what
// the screen shows of the site's data (the words of `MARK` among it).
interface LateRow {
  screen: string;
  cmd: string;
  choose: (name: Name) => (p: Page) => Promise<unknown>;
  shown: (p: Page) => Promise<string>;
  // Which answer comes first: the earlier choice's, or the later one's (the lists already drop
  // an answer older than the one shown).
  first: 'the earlier' | 'the later';
  // What the user does next, checked against what the core stored.
  then?: (p: Page) => Promise<void>;
}

describe('keyword research, learned rules, product pages and affiliate import, served', () => {
  const chromium = chromiumForFile();
  let core: Core;
  let search: SearchStub;
  const site: Record<Name, number> = { Alpha: 0, Beta: 0 };
  let session = 0;

  const credentials = async (name: Name) =>
    ((await ok(core, 'affiliate_site_state', { siteId: site[name] })) as SiteState).credentials
      .bolcom;

  // Two sites, each with a research session, a rule and bol.com credentials of its own.
  beforeAll(async () => {
    search = await startSearchStub();
    search.suggest = (q) => (q.includes(' ') ? [] : [`${q} kopen`, `${q} test`, `beste ${q}`]);
    core = await startCore({ base: { serper: search.base, suggest: search.base } });
    for (const name of ['Alpha', 'Beta'] as const) {
      site[name] = await addSite(core, name);
      const mark = MARK[name];
      session = (await ok(core, 'kr_create_session', {
        siteId: site[name],
        seeds: [mark],
        language: 'nl',
        country: 'nl',
        maxDepth: 1,
        maxKeywords: 10,
        maxSerpAnalysis: 10,
      })) as number;
      await ok(core, 'learning_add', {
        siteId: site[name],
        rule: `Name the ${mark} tent in every intro.`,
      });
      await ok(core, 'affiliate_save_credentials', {
        siteId: site[name],
        provider: 'bolcom',
        creds: { client_id: `${mark}-client`, client_secret: `${mark}-secret-1234` },
      });
    }
    await until<SessionRow[]>(core, 'kr_list_sessions', { siteId: null, search: null }, (all) =>
      all.every((s) => s.status === 'completed' || s.status === 'failed'),
    );
  });

  afterAll(async () => {
    await core?.stop();
    await search?.close();
  });

  const mainText = (p: Page) => p.locator('main').innerText();

  const LATE: LateRow[] = [
    ...(['Keyword research', 'Learned rules'] as const).map((screen): LateRow => ({
      screen,
      cmd: screen === 'Learned rules' ? 'learning_overview' : 'kr_list_sessions',
      choose: pickSite,
      shown: mainText,
      first: 'the earlier',
    })),
    ...(['the earlier', 'the later'] as const).map((first): LateRow => ({
      screen: 'Affiliate import',
      cmd: 'affiliate_site_state',
      first,
      choose: (name) => (p) => p.getByLabel(/^Site/).selectOption(name),
      shown: async (p) => {
        const id = p.getByLabel('Client ID *');
        return (await id.count()) === 0 ? '' : id.inputValue();
      },
      // Save stores what the form shows, under the site chosen.
      then: async (p) => {
        await p.getByRole('button', { name: 'Save', exact: true }).click();
        await p.locator('main').getByText('✓ Credentials saved').waitFor();
        expect((await credentials('Beta')).client_id).toBe('azure-client');
        expect((await credentials('Alpha')).client_id).toBe('crimson-client');
      },
    })),
  ];

  it.each(LATE.map((row) => [row.screen, row.first, row] as const))(
    '%s shows only the site chosen when %s answer comes first',
    async (_screen, first, row) => {
      const { page } = await chromium.open();
      // The loads of both sites wait until the test lets them answer.
      const held: Record<Name, Route[]> = { Alpha: [], Beta: [] };
      const asked = (r: Request): Name | null => {
        const id = (r.postDataJSON() as { siteId?: number } | null)?.siteId;
        return id === site.Alpha ? 'Alpha' : id === site.Beta ? 'Beta' : null;
      };
      await page.route(`**/invoke/${row.cmd}`, (route) => {
        const name = asked(route.request());
        if (name === null) void route.continue();
        else held[name].push(route);
      });
      const answer = async (name: Name) => {
        await expect.poll(() => held[name].length).toBeGreaterThan(0);
        const answered = page.waitForResponse(
          (r) => r.url().endsWith(`/invoke/${row.cmd}`) && asked(r.request()) === name,
        );
        for (const route of held[name].splice(0)) await route.continue();
        await answered;
        // Two frames: the answer has been drawn, or dropped.
        for (let i = 0; i < 2; i++)
          await page.evaluate(() => new Promise((done) => requestAnimationFrame(done)));
      };

      await visit(page, core, row.screen);
      await page.locator('.load-waiting').first().waitFor({ state: 'detached' });
      await row.choose('Alpha')(page);
      await expect.poll(() => held.Alpha.length).toBe(1);
      await row.choose('Beta')(page);
      if (first === 'the earlier') {
        await answer('Alpha');
        await expect.poll(() => row.shown(page)).not.toContain(MARK.Alpha);
        await answer('Beta');
      } else {
        await answer('Beta');
        await expect.poll(() => row.shown(page)).toContain(MARK.Beta);
        await answer('Alpha');
      }
      await expect.poll(() => row.shown(page)).toContain(MARK.Beta);
      await expect.poll(() => row.shown(page)).not.toContain(MARK.Alpha);
      // Later loads answer at once.
      await page.unroute(`**/invoke/${row.cmd}`);
      await row.then?.(page);
    },
  );

  // The research's figures read as the scores beside them, in the language shown.
  it.each(['nl', 'es'] as Lang[])('the average score of a session reads in %s', async (lang) => {
    const { page } = await chromium.open();
    const view = (await ok(core, 'kr_get_session', {
      id: session,
      search: null,
      intentType: null,
      clusterId: null,
      minScore: null,
      sortBy: 'opportunity_score',
      sortDir: 'desc',
      page: 1,
    })) as { stats: { avg_score: number } };
    const average = view.stats.avg_score;
    // The fixture holds a fraction, so the decimal mark shows.
    expect(Number.isInteger(average)).toBe(false);
    await visit(page, core, 'Keyword research', lang);
    await page.getByRole('button', { name: /azure/ }).click();
    const tile = page.locator('.tile', { hasText: text(lang, 'Avg score') });
    await tile.waitFor();
    await expect
      .poll(() => tile.locator('.tile-number').textContent())
      .toBe(String(average).replace('.', ','));
  });
});
