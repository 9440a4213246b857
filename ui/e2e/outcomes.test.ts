import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  addSite,
  answerDiscard,
  asksBefore as asks,
  holdCalls,
  openScreen,
  text,
  visit,
  type Lang,
} from './screens';
import { chromiumForFile, ok, startWriter, waitUntil, type Writer } from './support';

const ARTICLE = {
  title: 'Best tents',
  content: '<h2>Intro</h2><p>Tents keep campers dry.</p>',
  meta_title: 'Best tents guide',
  meta_description: 'All about tents.',
  excerpt: '',
  faq_items: [],
};

const PRODUCTS = ['8710000000001', '8710000000002'].map((ean, i) => ({
  ean,
  title: `Tent ${i}`,
  description: null,
  price: 100 + i,
  currency: 'EUR',
  url: `https://shop.example/tent-${i}`,
  image_url: null,
  rating: null,
  rating_count: null,
  brand: 'Trail',
  category: null,
}));

const answerWith = (page: Page, cmd: string, body: unknown) =>
  page.route(`**/invoke/${cmd}`, (route) =>
    route.fulfill({ contentType: 'application/json', body: JSON.stringify(body) }),
  );

// Leaves as `leave` does and waits for `there`, answering OK should the question come: the
// rows of what is shown after leaving stand apart from the question.
async function leaveSaying(page: Page, leave: () => Promise<unknown>, there: Promise<unknown>) {
  const asked = page
    .locator('.dialog')
    .waitFor({ timeout: 60_000 })
    .then(
      () => true,
      () => false,
    );
  await leave();
  if (await Promise.race([asked, there.then(() => false)])) await answerDiscard(page, 'OK');
  await there;
}

// The answer to the page's call of `cmd` with `args`: what it asked is drawn two frames after.
const calledWith = (page: Page, cmd: string, args: Record<string, unknown>) =>
  page
    .waitForResponse(
      (r) =>
        r.url().includes(`/invoke/${cmd}`) &&
        Object.entries(args).every(([k, v]) => Object.is(r.request().postDataJSON()?.[k], v)),
      { timeout: 60_000 },
    )
    .then(async () => {
      for (let f = 0; f < 2; f++)
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(done)));
    });

const button = (p: Page, name: string, within = 'main') =>
  p.locator(within).getByRole('button', { name, exact: true });
const pickSite = (p: Page, name: string) =>
  p
    .locator('main .page-actions')
    .getByRole('combobox', { name: 'Site' })
    .selectOption({ label: name });
const elsewhere = (p: Page) => p.locator('main [data-elsewhere]');
const none = (what: string, read: () => Promise<number>) => waitUntil(what, read, (n) => n === 0);

// An action the user left before its answer came: leaving asks nothing about what it sent,
// what it stored is what the screens show, its failure is told wherever the user is, and a
// success notice never lands on another choice.
describe('outcomes of actions the user has left, served', () => {
  const chromium = chromiumForFile();
  let writer: Writer;
  let beta: number;

  beforeAll(async () => {
    writer = await startWriter({ provider: 'anthropic', article: ARTICLE });
    beta = await addSite(writer.core, 'Beta', 'en');
  });

  afterAll(async () => {
    await writer?.stop();
  });

  const open = async (screen: string, lang: Lang = 'en') => {
    const { page } = await chromium.open();
    await visit(page, writer.core, screen, lang);
    await page.locator('main h1').first().waitFor();
    return page;
  };

  // [what, screen, the command held, how the user presses and leaves (a sign that they have
  // arrived where they went), what the failure names]
  type Leave = [
    string,
    string,
    string,
    (p: Page) => Promise<{ leave: () => Promise<unknown>; there: () => Promise<unknown> }>,
    string,
  ];
  const leaving: Leave[] = [
    [
      'a pipeline saved, then another site chosen',
      'Pipeline',
      'save_pipeline',
      async (p) => {
        await p.locator('.step-label').first().fill('Write it all');
        await button(p, 'Save changes', 'main .page-actions').click();
        return {
          leave: () => pickSite(p, 'Only Alpha'),
          there: () => calledWith(p, 'get_pipeline', { siteId: writer.siteId }),
        };
      },
      'The Article pipeline for All sites was not saved',
    ],
    [
      "Bol.com's credentials saved, then Awin chosen",
      'Affiliate import',
      'affiliate_save_credentials',
      async (p) => {
        await p.getByRole('combobox', { name: /^Site/ }).selectOption({ label: 'Alpha' });
        await p.getByText('Bol.com credentials').waitFor();
        await p.getByLabel('Client ID *', { exact: true }).fill('bol-id');
        await p.getByLabel('Client Secret *', { exact: true }).fill('bol-secret');
        await button(p, 'Save').click();
        return {
          leave: () => p.getByLabel(/^Affiliate network/).selectOption('awin'),
          there: () => p.getByText('Awin credentials').waitFor({ timeout: 60_000 }),
        };
      },
      'The Bol.com credentials for Alpha were not saved',
    ],
    [
      'briefs created from Bol.com products, then the Dashboard opened',
      'Affiliate import',
      'affiliate_create_briefs',
      async (p) => {
        await answerWith(p, 'affiliate_categories', []);
        await answerWith(p, 'affiliate_search', { products: PRODUCTS, total: 2 });
        await p.getByRole('combobox', { name: /^Site/ }).selectOption({ label: 'Alpha' });
        await p.getByLabel('Client ID *', { exact: true }).fill('bol-id');
        await p.getByLabel('Client Secret *', { exact: true }).fill('bol-secret');
        await button(p, 'Save').click();
        await p.locator('main').getByText('✓ Credentials saved').waitFor();
        await button(p, 'Next', 'main .page-actions').click();
        await p.getByLabel('Search', { exact: true }).fill('tent');
        await p.getByLabel('Search', { exact: true }).press('Enter');
        for (const i of [0, 1]) await p.locator('.product-card').nth(i).click();
        for (let step = 0; step < 3; step++) await button(p, 'Next', 'main .page-actions').click();
        await p
          .locator('main .page-actions')
          .getByRole('button', { name: /^Create \d+ brief/ })
          .click();
        return {
          leave: () => openScreen(p, 'Dashboard'),
          there: () => p.locator('main h1', { hasText: 'Dashboard' }).waitFor({ timeout: 60_000 }),
        };
      },
      'The briefs for Alpha were not created',
    ],
    [
      'a learned rule added, then Beta chosen',
      'Learned rules',
      'learning_add',
      async (p) => {
        await pickSite(p, 'Alpha');
        await p.getByLabel('Add your own rule').fill('Open every article with an example.');
        await button(p, 'Add').click();
        return {
          leave: () => pickSite(p, 'Beta'),
          there: () => calledWith(p, 'learning_overview', { siteId: beta }),
        };
      },
      'The rule for Alpha was not added',
    ],
    [
      'pasted text added to the library, then Beta chosen',
      'Library',
      'add_style_document',
      async (p) => {
        await pickSite(p, 'Alpha');
        await p.getByText('…or paste text').click();
        await p.locator('.paste-form textarea').fill('Tents keep campers dry.');
        await button(p, 'Add to library').click();
        return {
          leave: () => pickSite(p, 'Beta'),
          there: () => calledWith(p, 'list_style_documents', { siteId: beta }),
        };
      },
      'The pasted text for Knowledge of Alpha was not stored',
    ],
    [
      'the ROI settings saved, then the Dashboard opened',
      'Analytics',
      'analytics_set_roi_config',
      async (p) => {
        await p.locator('.roi-settings summary').click();
        await p.getByLabel('Conversion value', { exact: true }).fill('42');
        await button(p, 'Save').click();
        return {
          leave: () => openScreen(p, 'Dashboard'),
          there: () => p.locator('main h1', { hasText: 'Dashboard' }).waitFor({ timeout: 60_000 }),
        };
      },
      'The ROI settings for Alpha were not saved',
    ],
    [
      'a keyword research started, then ← Back',
      'Keyword research',
      'kr_create_session',
      async (p) => {
        await button(p, '+ New research').first().click();
        await p.getByLabel(/^Seed keywords/).fill('tent');
        await button(p, 'Start research').click();
        return {
          leave: () => button(p, '← Back').click(),
          there: () => button(p, '+ New research').first().waitFor({ timeout: 60_000 }),
        };
      },
      'The keyword research for tent was not started',
    ],
  ];

  it.each(leaving)(
    '%s: nothing asks about what is on its way, and its failure is told where the user is',
    async (_what, screen, cmd, press, names) => {
      const page = await open(screen);
      const held = await holdCalls(page, cmd);
      const { leave, there } = await press(page);
      await waitUntil(
        `${cmd} sent`,
        async () => held.sent().length,
        (n) => n === 1,
      );
      expect(await asks(page, leave, there)).toBe(false);
      await held.answer(0, { fails: 'Refused by the test' });
      await elsewhere(page).getByText(`✗ ${names}: Refused by the test`).waitFor();
    },
  );

  it.each(['en', 'nl'] as const)(
    'in %s, a left save tells its failure in the language shown',
    async (lang) => {
      const page = await open('Pipeline', lang);
      const held = await holdCalls(page, 'save_pipeline');
      await page.locator('.step-label').first().fill('Write it all');
      await button(page, text(lang, 'Save changes'), 'main .page-actions').click();
      await waitUntil(
        'save sent',
        async () => held.sent().length,
        (n) => n === 1,
      );
      await openScreen(page, text(lang, 'Dashboard'));
      await page.locator('main h1', { hasText: text(lang, 'Dashboard') }).waitFor();
      await held.answer(0, { fails: 'Refused by the test' });
      const named = {
        en: 'The Article pipeline for All sites was not saved',
        nl: 'De pipeline (Artikel) voor Alle sites is niet opgeslagen',
      }[lang];
      await elsewhere(page).getByText(`✗ ${named}: Refused by the test`).waitFor();
    },
  );

  it('a pipeline save answered after the user came back is shown as stored, not as an edit of theirs', async () => {
    const page = await open('Pipeline');
    const held = await holdCalls(page, 'save_pipeline');
    const fourth = page.locator('.step-card').nth(3);
    await fourth.getByRole('switch').click();
    await fourth.and(page.locator('.faded')).waitFor();
    await button(page, 'Save changes', 'main .page-actions').click();
    await waitUntil(
      'save sent',
      async () => held.sent().length,
      (n) => n === 1,
    );
    await leaveSaying(
      page,
      () => pickSite(page, 'Only Alpha'),
      calledWith(page, 'get_pipeline', { siteId: writer.siteId }),
    );
    const back = calledWith(page, 'get_pipeline', { siteId: null });
    await pickSite(page, 'All sites (default)');
    await back;
    await held.answer(0, 'core');
    // What is stored is shown, as stored: no unsaved change, no question on leaving.
    await fourth.and(page.locator('.faded')).waitFor();
    await button(page, 'Saved', 'main .page-actions').waitFor();
    const stored = (await ok(writer.core, 'get_pipeline', { kind: 'article', siteId: null })) as {
      steps: { label?: string; enabled?: boolean }[];
    };
    expect(stored.steps[3].enabled).toBe(false);
    await none('a success notice on the list shown again', () =>
      page.locator('main').getByText('✓ Saved. New articles use this pipeline.').count(),
    );
  });

  it("Bol.com's credentials stored while Awin was shown are shown on return", async () => {
    const page = await open('Affiliate import');
    const held = await holdCalls(page, 'affiliate_save_credentials');
    await page.getByRole('combobox', { name: /^Site/ }).selectOption({ label: 'Alpha' });
    await page.getByText('Bol.com credentials').waitFor();
    await page.getByLabel('Client ID *', { exact: true }).fill('bol-stored-id');
    await page.getByLabel('Client Secret *', { exact: true }).fill('bol-stored-secret');
    await button(page, 'Save').click();
    await waitUntil(
      'save sent',
      async () => held.sent().length,
      (n) => n === 1,
    );
    await leaveSaying(
      page,
      () => page.getByLabel(/^Affiliate network/).selectOption('awin'),
      page.getByText('Awin credentials').waitFor({ timeout: 60_000 }),
    );
    await held.answer(0, 'core');
    await page.getByLabel(/^Affiliate network/).selectOption('bolcom');
    await page.getByText('Bol.com credentials').waitFor();
    await waitUntil(
      'the stored client id shown',
      () => page.getByLabel('Client ID *', { exact: true }).inputValue(),
      (v) => v === 'bol-stored-id',
    );
    await page.getByText('Credentials saved', { exact: true }).waitFor();
  });

  it('a late start the user discarded opens nothing', async () => {
    const page = await open('Keyword research');
    const held = await holdCalls(page, 'kr_create_session');
    await button(page, '+ New research').first().click();
    const seeds = page.getByLabel(/^Seed keywords/);
    await seeds.fill('tent');
    await button(page, 'Start research').click();
    await waitUntil(
      'start sent',
      async () => held.sent().length,
      (n) => n === 1,
    );
    // Typed after the press: unsaved, so Back asks.
    await seeds.fill('tent\ncamping');
    await button(page, '← Back').click();
    await answerDiscard(page, 'OK');
    await button(page, '+ New research').first().waitFor();
    await answerWith(page, 'kr_get_session', {});
    await held.answer(0, 4242);
    await none('the session opened', () => button(page, '← Back').count());
    await button(page, '+ New research').first().waitFor();
  });

  it.each([
    ['Learned rules', 'learning_add', '✓ Rule added'],
    ['Library', 'add_style_document', '✓ Stored 1 passage'],
  ] as const)(
    '%s: a success for Alpha answered while Beta is shown tells nothing on Beta',
    async (screen, cmd, success) => {
      const page = await open(screen);
      const held = await holdCalls(page, cmd);
      await pickSite(page, 'Alpha');
      if (screen === 'Library') {
        await page.getByText('…or paste text').click();
        await page.locator('.paste-form textarea').fill('Tents keep campers dry.');
        await button(page, 'Add to library').click();
      } else {
        await page.getByLabel('Add your own rule').fill('Open every article with an example.');
        await button(page, 'Add').click();
      }
      await waitUntil(
        `${cmd} sent`,
        async () => held.sent().length,
        (n) => n === 1,
      );
      const onBeta = calledWith(
        page,
        screen === 'Library' ? 'list_style_documents' : 'learning_overview',
        { siteId: beta },
      );
      await leaveSaying(page, () => pickSite(page, 'Beta'), onBeta);
      await held.answer(0, screen === 'Library' ? 1 : null);
      await none('the success shown on Beta', () =>
        page.locator('main').getByText(success).count(),
      );
    },
  );

  it.each([
    ['Categories', 'delete_category'],
    ['Library', 'delete_style_document'],
  ] as const)(
    '%s: a delete queued behind another is not sent once the Dashboard is open',
    async (screen, cmd) => {
      if (screen === 'Categories')
        for (const name of ['Stakes', 'Poles'])
          await ok(writer.core, 'save_category', {
            category: { site_id: writer.siteId, name, description: '' },
          });
      const page = await open(screen);
      if (screen === 'Library') {
        const doc = (id: number, name: string) => ({
          id,
          site_id: null,
          site_name: null,
          name,
          kind: 'knowledge',
          chunk_count: 1,
          created_at: '2031-05-14 10:00:00',
        });
        await answerWith(page, 'list_style_documents', [doc(81, 'Stakes'), doc(82, 'Poles')]);
        await pickSite(page, 'Alpha');
      }
      const held = await holdCalls(page, cmd);
      const row = (name: string) => page.locator('main li', { hasText: name });
      await row('Stakes').getByRole('button', { name: 'Delete' }).click();
      await waitUntil(
        `${cmd} sent`,
        async () => held.sent().length,
        (n) => n === 1,
      );
      await row('Poles').getByRole('button', { name: 'Delete' }).click();
      await openScreen(page, 'Dashboard');
      await page.locator('main h1', { hasText: 'Dashboard' }).waitFor();
      await held.answer(0, screen === 'Categories' ? 'core' : null);
      await waitUntil(
        `the ${cmd} calls`,
        async () => held.sent().length,
        (n) => n === 1,
      );
    },
  );

  it("Affiliate shows the core's refusal of a save where Save was pressed, and no success", async () => {
    const page = await open('Affiliate import');
    await page.getByRole('combobox', { name: /^Site/ }).selectOption({ label: 'Alpha' });
    await page.getByText('Bol.com credentials').waitFor();
    const held = await holdCalls(page, 'affiliate_save_credentials');
    await page.getByLabel('Client Secret *', { exact: true }).fill('bol-secret');
    await button(page, 'Save').click();
    await held.answer(0, { fails: 'Client ID is required' });
    await page.locator('main .action-notice').getByText('✗ Client ID is required').waitFor();
    await none('a success claimed', () =>
      page.locator('main').getByText('✓ Credentials saved').count(),
    );
  });
});
