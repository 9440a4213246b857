import type { Page, Route } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { addSite, openScreen, pressBusy, text, visit, type Lang } from './screens';
import {
  addBriefs,
  chromiumForFile,
  ok,
  startWriter,
  waitUntil,
  writeBrief,
  type Writer,
} from './support';

const ARTICLE = {
  title: 'Tents',
  content: `<h2>Intro</h2><p>${'Tents keep campers dry on the trail. '.repeat(40)}</p>`,
  meta_title: 'Tents',
  meta_description: 'All about tents.',
  excerpt: '',
  faq_items: [],
};

const FAILURE = 'database is locked';

// Holds the page's calls of `cmd` until the test fails them.
async function holdCalls(page: Page, cmd: string) {
  const held: Route[] = [];
  await page.route(`**/invoke/${cmd}`, (route) => void held.push(route));
  return {
    count: () => held.length,
    async fail() {
      await waitUntil(
        `a call of ${cmd} held`,
        async () => held.length,
        (n) => n > 0,
      );
      await held[0].fulfill({
        status: 400,
        contentType: 'application/json',
        body: JSON.stringify(FAILURE),
      });
    },
  };
}

const told = (page: Page) => page.locator('[data-elsewhere]');
const focusOnBody = (page: Page) => page.evaluate(() => document.activeElement === document.body);

describe('actions the user presses: their outcome and the focus after them, served', () => {
  const chromium = chromiumForFile();
  let writer: Writer;

  beforeAll(async () => {
    // The keyword top-up would ask the suggestion service.
    writer = await startWriter({ article: ARTICLE, settings: { keyword_topup: '0' } });
    await addSite(writer.core, 'Beta', 'en');
  });

  afterAll(async () => {
    await writer?.stop();
  });

  const open = async (screen: string, lang: Lang) => {
    const { page } = await chromium.open();
    await visit(page, writer.core, screen, lang);
    await page.locator('main h1').first().waitFor();
    return page;
  };

  // A written brief waiting for approval, under a title of its own.
  const waitingBrief = async (title: string) => {
    const rows = await addBriefs(writer.core, writer.siteId, `${title.toLowerCase()} | ${title}`);
    await writeBrief(writer.core, rows[title]);
  };
  const ideaOf = async (name: string) =>
    ok(writer.core, 'site_ideas_save', {
      siteId: writer.siteId,
      suggestions: [{ id: 1, name, description: 'Tarps and more.', status: 'approved' }],
    });

  // [what, the command held, how the user sets up, presses and leaves (returns what the
  // failure names, as a key and its values)]
  type Left = [string, string, (p: Page, lang: Lang) => Promise<[string, Record<string, string>]>];
  const approveThen =
    (leave: (p: Page, lang: Lang) => Promise<unknown>) => async (p: Page, lang: Lang) => {
      const title = `Approved then left ${lang} ${Math.random().toString(36).slice(2, 7)}`;
      await waitingBrief(title);
      await visit(p, writer.core, 'Content queue', lang);
      const row = p.locator('li.queue-row', { hasText: title });
      await row.getByRole('button', { name: text(lang, 'Approve'), exact: true }).click();
      await leave(p, lang);
      return ['"{title}" was not approved', { title }] as [string, Record<string, string>];
    };
  const leaving: Left[] = [
    [
      'Content queue: Approve, then words typed in search',
      'approve_brief',
      approveThen((p, lang) =>
        p.getByRole('searchbox', { name: text(lang, 'Search…') }).fill('zzz'),
      ),
    ],
    [
      'Content queue: Approve, then another site in the filter',
      'approve_brief',
      approveThen((p, lang) =>
        p
          .locator('main .filter-row')
          .getByRole('combobox', { name: text(lang, 'Site') })
          .selectOption({ label: 'Beta' }),
      ),
    ],
    [
      "Topics: an idea's Create cluster, then another site",
      'site_idea_commit',
      async (p, lang) => {
        const idea = `Tarps ${lang}`;
        await ideaOf(idea);
        await visit(p, writer.core, 'Topics', lang);
        await p.getByRole('button', { name: text(lang, 'Create cluster') }).click();
        await p
          .locator('main .page-actions')
          .getByRole('combobox', { name: text(lang, 'Site') })
          .selectOption({ label: 'Beta' });
        return ['The cluster for the idea "{idea}" was not started', { idea }];
      },
    ],
  ];
  const screenOf = (what: string) => (what.startsWith('Topics') ? 'Topics' : 'Content queue');
  for (const lang of ['en', 'nl'] as const)
    it.each(leaving)(
      `${lang}: %s, failing: told where the user is, naming it`,
      async (what, cmd, act) => {
        const page = await open(screenOf(what), lang);
        const held = await holdCalls(page, cmd);
        const [key, params] = await act(page, lang);
        await held.fail();
        await expect
          .poll(() => told(page).allTextContents(), { timeout: 60_000 })
          .toContain(`✗ ${text(lang, key, params)}: ${text(lang, FAILURE)} ${text(lang, 'Close')}`);
      },
    );

  it('tells a failure above an open window, where its Close is reached', async () => {
    const page = await open('Topics', 'en');
    const held = await holdCalls(page, 'site_idea_commit');
    await ideaOf('Tarps above');
    await visit(page, writer.core, 'Topics');
    await page.getByRole('button', { name: 'Create cluster' }).click();
    await page.locator('main .page-actions').getByLabel('Site').selectOption({ label: 'Beta' });
    await page.getByRole('button', { name: '+ New topic' }).click();
    const window = page.getByRole('dialog');
    await window.waitFor();
    await held.fail();
    const failure = window.locator('[data-elsewhere]', { hasText: 'Tarps above' });
    await failure.getByRole('button', { name: 'Close' }).click();
    await failure.waitFor({ state: 'detached' });
    await window.waitFor();
    await expect.poll(() => focusOnBody(page)).toBe(false);
  });

  it('gives the focus back to the screen when the last failure told is closed, no window open', async () => {
    const page = await open('Content queue', 'en');
    const held = await holdCalls(page, 'approve_brief');
    const [, { title }] = await approveThen((p) =>
      p.getByRole('searchbox', { name: 'Search…' }).fill('zzz'),
    )(page, 'en');
    await held.fail();
    const failure = told(page).filter({ hasText: title });
    await failure.getByRole('button', { name: 'Close' }).click();
    await failure.waitFor({ state: 'detached' });
    await expect.poll(() => focusOnBody(page)).toBe(false);
  });

  for (const lang of ['en', 'nl'] as const)
    it(`${lang}: a category's Delete that fails names which category`, async () => {
      const name = `Kept ${lang} ${Math.random().toString(36).slice(2, 7)}`;
      await ok(writer.core, 'save_category', {
        category: { site_id: writer.siteId, name, description: '' },
      });
      const page = await open('Categories', lang);
      const held = await holdCalls(page, 'delete_category');
      const row = page.locator('li', { hasText: name });
      await row.getByRole('button', { name: text(lang, 'Delete') }).click();
      await held.fail();
      const said = `✗ ${text(lang, 'The category "{name}" was not deleted', { name })}: ${text(lang, FAILURE)}`;
      await row.getByText(said).waitFor();
    });

  it("tells a category's Delete still waiting its turn when Categories was left", async () => {
    const names = ['First', 'Second'].map((n) => `${n} ${Math.random().toString(36).slice(2, 7)}`);
    for (const name of names)
      await ok(writer.core, 'save_category', {
        category: { site_id: writer.siteId, name, description: '' },
      });
    const page = await open('Categories', 'en');
    const deletes: Route[] = [];
    await page.route('**/invoke/delete_category', (route) => void deletes.push(route));
    for (const name of names)
      await page.locator('li', { hasText: name }).getByRole('button', { name: 'Delete' }).click();
    await expect.poll(() => deletes.length).toBe(1);
    await openScreen(page, 'Dashboard');
    await page.locator('main h1').filter({ hasText: 'Dashboard' }).waitFor();
    await deletes[0].continue();
    await told(page)
      .getByText(
        `✗ The category "${names[1]}" was not deleted: Its screen was closed before it was sent.`,
      )
      .waitFor({ timeout: 60_000 });
    const kept = (await ok(writer.core, 'list_categories', { siteId: writer.siteId })) as {
      name: string;
    }[];
    expect(kept.map((c) => c.name).filter((n) => names.includes(n))).toEqual([names[1]]);
  });

  it('"✓ Rule added" goes once that rule is deleted', async () => {
    const page = await open('Learned rules', 'en');
    const rule = `Rule ${Math.random().toString(36).slice(2, 7)} kept short`;
    await page.getByLabel('Add your own rule').fill(rule);
    await page.getByRole('button', { name: 'Add', exact: true }).click();
    const notice = page.locator('main').getByText('✓ Rule added');
    await notice.waitFor();
    const row = page.locator('.rules .rule', { hasText: rule });
    await row.getByRole('button', { name: 'Delete' }).click();
    await row.waitFor({ state: 'detached' });
    await notice.waitFor({ state: 'detached' });
  });

  it('takes back "✗ The article … was not saved" told elsewhere once that article is saved', async () => {
    await waitingBrief(`Saved later ${Math.random().toString(36).slice(2, 7)}`);
    const page = await open('Articles', 'en');
    const edit = async () => {
      await visit(page, writer.core, 'Articles');
      await page.getByRole('button', { name: 'Open' }).first().click();
      await page.getByRole('heading', { name: 'Edit article', exact: true }).waitFor();
    };
    await edit();
    const held = await holdCalls(page, 'update_article');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByRole('button', { name: '← Back' }).click();
    await held.fail();
    const failure = told(page).filter({
      hasText: `✗ The article "${ARTICLE.title}" was not saved`,
    });
    await failure.waitFor();
    await page.unroute('**/invoke/update_article');
    await edit();
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.locator('.article-editor').getByText('✓ Saved').waitFor();
    await failure.waitFor({ state: 'detached' });
  });

  it('"✓ Generating cluster plan" goes once the row shows the plan generated', async () => {
    const name = `Plan shown ${Math.random().toString(36).slice(2, 7)}`;
    await ok(writer.core, 'save_topic', { topic: { site_id: writer.siteId, name, keywords: [] } });
    const page = await open('Topics', 'en');
    const row = page.locator('main li', { hasText: name });
    const plan = row.getByRole('button', { name: 'Generate cluster plan' });
    await plan.waitFor();
    // A fast job is done before its answer is drawn, and then the notice is rightly never
    // shown: the topics are read again only once the test has seen it.
    const reads: Route[] = [];
    let holding = true;
    await page.route('**/invoke/list_topics', (route) =>
      holding ? void reads.push(route) : void route.continue(),
    );
    await plan.click();
    const notice = page.locator('main').getByText('✓ Generating cluster plan');
    await notice.waitFor();
    holding = false;
    for (const route of reads.splice(0)) await route.continue();
    await plan.waitFor({ state: 'detached', timeout: 60_000 });
    await notice.waitFor({ state: 'detached' });
  });

  // [what, how the sites read again after the answer are answered]
  const rereads: [string, (route: Route) => Promise<void>][] = [
    ['the generation is on show', (route) => route.continue()],
    [
      'reading the sites again failed',
      (route) =>
        route.fulfill({
          status: 400,
          contentType: 'application/json',
          body: JSON.stringify(FAILURE),
        }),
    ],
  ];
  it.each(rereads)(
    'keeps "Suggest topics" busy, a second press starting none, until %s',
    async (_what, reread) => {
      const page = await open('Topics', 'en');
      let generations = 0;
      page.on('request', (r) => {
        if (r.url().includes('/invoke/site_ideas_generate')) generations += 1;
      });
      // The sites are read again only once the test lets them: the press after the answer
      // comes before the list shows the generation.
      const reads: Route[] = [];
      let holding = true;
      await page.route('**/invoke/list_sites', (route) =>
        holding ? void reads.push(route) : void reread(route),
      );
      const suggest = page.getByRole('button', { name: 'Suggest topics' });
      const answered = page.waitForResponse((r) => r.url().includes('/invoke/site_ideas_generate'));
      await suggest.click();
      await answered;
      await pressBusy(suggest);
      holding = false;
      for (const route of reads.splice(0)) await reread(route);
      await expect.poll(() => generations).toBe(1);
      await expect.poll(() => suggest.getAttribute('aria-busy')).toBe(null);
      expect(generations).toBe(1);
    },
  );

  // [what, the command that starts the job, the list it shows in (read again only once the
  // test lets it, so the press after the answer comes before the job is on show), set-up
  // returning the press]
  type Job = [string, string, string, (p: Page) => Promise<ReturnType<Page['getByRole']>>];
  const jobs: Job[] = [
    [
      'Content queue: Write now',
      'generate_brief',
      'list_briefs',
      async (p) => {
        const title = `Written once ${Math.random().toString(36).slice(2, 7)}`;
        await addBriefs(writer.core, writer.siteId, `${title.toLowerCase()} | ${title}`);
        await visit(p, writer.core, 'Content queue');
        // The list holds many briefs by now: the search brings this one into it.
        await p.getByRole('searchbox', { name: 'Search…' }).fill(title);
        return p
          .locator('li.queue-row', { hasText: title })
          .getByRole('button', { name: 'Write now' });
      },
    ],
  ];
  it.each(jobs)(
    '%s: busy until the job it started is on show, so a second press starts none',
    async (_what, cmd, list, setUp) => {
      const page = await open('Content queue', 'en');
      const press = await setUp(page);
      let started = 0;
      page.on('request', (r) => {
        if (r.url().includes(`/invoke/${cmd}`)) started += 1;
      });
      const reads: Route[] = [];
      let holding = true;
      await page.route(`**/invoke/${list}*`, (route) =>
        holding ? void reads.push(route) : void route.continue(),
      );
      const answered = page.waitForResponse((r) => r.url().includes(`/invoke/${cmd}`));
      await press.click();
      await answered;
      await pressBusy(press);
      holding = false;
      for (const route of reads.splice(0)) await route.continue();
      await expect.poll(() => started).toBe(1);
      // Once shown, the job's press is free again (or gone with the row's new state).
      await expect
        .poll(async () => (await press.count()) === 0 || (await press.getAttribute('aria-busy')))
        .not.toBe('true');
      await page.unroute(`**/invoke/${list}*`);
      expect(started).toBe(1);
    },
  );

  // [what, set-up and press, the sign that the pressed control is gone]
  type Press = [string, string, (p: Page) => Promise<() => Promise<unknown>>];
  const presses: Press[] = [
    [
      'Sites: Remove',
      'Sites',
      async (p) => {
        const name = `Gone ${Math.random().toString(36).slice(2, 7)}`;
        await addSite(writer.core, name, 'en');
        await visit(p, writer.core, 'Sites');
        const card = p.locator('main .card', { hasText: name });
        await card.getByRole('button', { name: 'Remove' }).click();
        await p.locator('.dialog').getByRole('button', { name: 'OK' }).click();
        return () => card.waitFor({ state: 'detached', timeout: 60_000 });
      },
    ],
    [
      'Topics: Generate cluster plan',
      'Topics',
      async (p) => {
        const name = `Planned ${Math.random().toString(36).slice(2, 7)}`;
        await ok(writer.core, 'save_topic', {
          topic: { site_id: writer.siteId, name, keywords: [] },
        });
        await visit(p, writer.core, 'Topics');
        const row = p.locator('main li', { hasText: name });
        const plan = row.getByRole('button', { name: 'Generate cluster plan' });
        await plan.click();
        return () => plan.waitFor({ state: 'detached', timeout: 60_000 });
      },
    ],
    [
      'Library: Add to library',
      'Library',
      async (p) => {
        await visit(p, writer.core, 'Library');
        await p.getByText('…or paste text').click();
        await p.getByLabel('Name', { exact: true }).fill('Pitching notes');
        await p
          .getByLabel('Text', { exact: true })
          .fill(
            'Pitch the tent on level ground, away from hollows where rain collects. '.repeat(8),
          );
        const add = p.getByRole('button', { name: 'Add to library' });
        await add.click();
        // The form empties: the button is no longer one to press.
        return () => expect.poll(() => add.isDisabled(), { timeout: 60_000 }).toBe(true);
      },
    ],
    [
      'Content queue: Resend',
      'Content queue',
      async (p) => {
        const title = `Resent ${Math.random().toString(36).slice(2, 7)}`;
        await addBriefs(writer.core, writer.siteId, `${title.toLowerCase()} | ${title}`);
        await visit(p, writer.core, 'Content queue');
        await p.locator('li.queue-row', { hasText: title }).getByRole('checkbox').check();
        const resend = p.getByRole('button', { name: /^Resend/ });
        await resend.click();
        return () => resend.waitFor({ state: 'detached', timeout: 60_000 });
      },
    ],
  ];
  it.each(presses)(
    '%s: the focus stays in the screen once the control pressed is gone',
    async (_what, screen, press) => {
      const page = await open(screen, 'en');
      const gone = await press(page);
      await gone();
      await expect
        .poll(() =>
          page.evaluate(() => document.getElementById('main')?.contains(document.activeElement)),
        )
        .toBe(true);
    },
  );
});
