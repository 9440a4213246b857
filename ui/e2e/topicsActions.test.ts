import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ok, visit } from './screens';
import {
  addBriefs,
  answered,
  chromiumForFile,
  startWriter,
  writeBrief,
  type Writer,
} from './support';

// What the model answers to every prompt; Autofill reads its plan keys.
const PLAN = {
  description: 'Everything about tarps.',
  keywords: ['tarp', 'best tarp'],
  cluster_ideas: ['ridgelines'],
  cluster_size: { min: 4, max: 9 },
};

const REPLACE =
  'Replace the description, keywords, cluster ideas and sizes in the form with the generated plan?';

// Whether one of the elements `l` finds holds the focus.
const focused = (l: Locator) =>
  l.evaluateAll((all) => all.some((e) => e === document.activeElement));

// An article the model writes for a brief, under its own title.
const article = (title: string) => ({
  title,
  content: `<h2>Intro</h2><p>${'Tents keep campers dry on the trail. '.repeat(40)}</p>`,
  meta_title: title,
  meta_description: 'All about tents.',
  excerpt: '',
  faq_items: [],
});

// Answers the confirmation question with OK.
const confirmed = async (page: Page) => {
  const dialog = page.locator('.dialog');
  await dialog.getByRole('button', { name: 'OK' }).click();
  await dialog.waitFor({ state: 'detached' });
};

// One program for the file: the site Alpha whose model answers with PLAN.
describe('the planning screens, served', () => {
  const chromium = chromiumForFile();
  let writer: Writer;

  beforeAll(async () => {
    // The keyword top-up would ask the suggestion service.
    writer = await startWriter({ article: PLAN, settings: { keyword_topup: '0' } });
  });

  afterAll(async () => {
    await writer?.stop();
  });

  const newTopic = async (page: Page) => {
    await visit(page, writer.core, 'Topics');
    await page.getByRole('button', { name: '+ New topic' }).click();
    const win = page.locator('.modal');
    await win.getByLabel('Name').waitFor();
    return win;
  };

  // Autofill replaces what the fields hold only when the user says so.
  it.each([
    ['nothing typed fills without a question', '', null, PLAN.description],
    ['a typed description asks, and Cancel keeps it', 'My own words', 'Cancel', 'My own words'],
    ['a typed description asks, and OK replaces it', 'My own words', 'OK', PLAN.description],
  ] as const)('Autofill: %s', async (_name, typed, answer, description) => {
    const { page } = await chromium.open();
    const win = await newTopic(page);
    await win.getByLabel('Name').fill('Tarps');
    await win.getByLabel('Description').fill(typed);
    await win.getByRole('button', { name: 'Autofill' }).click();
    if (answer !== null) {
      const dialog = page.locator('.dialog');
      await dialog.getByText(REPLACE).waitFor();
      await dialog.getByRole('button', { name: answer }).click();
    }
    const filled = win.getByText('✓ Filled in. Review and save.');
    if (description === PLAN.description) await filled.waitFor();
    else await page.locator('.dialog').waitFor({ state: 'detached' });
    await expect.poll(() => win.getByLabel('Description').inputValue()).toBe(description);
    await expect
      .poll(() => win.getByLabel('Cluster size max (optional)').inputValue())
      .toBe(description === PLAN.description ? '9' : '');
    await expect.poll(() => page.getByText(REPLACE).count()).toBe(0);
  });

  const row = (page: Page, name: string) =>
    page.locator('main li').filter({ has: page.getByText(name, { exact: true }) });

  // An action's notice says only what happened, beside its control, and the next action's
  // replaces it.
  const articleOpen = async (page: Page, title: string) => {
    await visit(page, writer.core, 'Articles');
    await row(page, title).getByRole('button', { name: 'Open' }).click();
    await page.locator('main').getByRole('button', { name: 'Translate now' }).waitFor();
  };
  const panel = (page: Page, heading: string) =>
    page.locator('main .panel').filter({ has: page.getByRole('heading', { name: heading }) });
  const written = async ({ core, siteId, stub }: Writer, title: string) => {
    const plan = stub.reply;
    try {
      stub.reply = () => JSON.stringify(article(title));
      const briefs = await addBriefs(core, siteId, `${title.toLowerCase()} | ${title}`);
      await writeBrief(core, briefs[title]);
    } finally {
      stub.reply = plan;
    }
  };
  it.each<[string, (page: Page) => Promise<void>]>([
    [
      '"Translate now" on a site without language versions says nothing was translated, in its panel',
      async (page) => {
        await written(writer, 'Tent flies');
        await articleOpen(page, 'Tent flies');
        await panel(page, 'Translations').getByRole('button', { name: 'Translate now' }).click();
        await panel(page, 'Translations')
          .getByText(
            'This site has no language versions: nothing was translated. Add them in the site settings.',
          )
          .waitFor();
        await expect
          .poll(() => page.locator('main').getByText('Translating in the background…').count())
          .toBe(0);
      },
    ],
    [
      '"Learn from this" shows what it learned in the Quality panel',
      async (page) => {
        await written(writer, 'Tent vents');
        await page.route('**/invoke/learning_learn_now', (route) =>
          route.fulfill({ status: 200, contentType: 'application/json', body: '2' }),
        );
        await articleOpen(page, 'Tent vents');
        await panel(page, 'Quality').getByRole('button', { name: 'Learn from this' }).click();
        await panel(page, 'Quality').getByText('✓ 2 new rule(s) learned').waitFor();
        await expect
          .poll(() => panel(page, 'Images').getByText('✓ 2 new rule(s) learned').count())
          .toBe(0);
      },
    ],
    [
      'a topic\'s failed save replaces its earlier "✓ Saved"',
      async (page) => {
        await ok(writer.core, 'save_topic', {
          topic: { site_id: writer.siteId, name: 'Pegs', keywords: [] },
        });
        await visit(page, writer.core, 'Topics');
        await row(page, 'Pegs').getByRole('button', { name: 'Open' }).click();
        const win = page.locator('.modal');
        await win.getByLabel('Name').waitFor();
        const save = win.getByRole('button', { name: 'Save', exact: true });
        await save.click();
        await win.getByText('✓ Saved').waitFor();
        await answered(page, 'save_topic', 'fails');
        await save.click();
        await win.getByText('✗ database is locked').waitFor();
        await expect.poll(() => win.getByText('✓ Saved').count()).toBe(0);
      },
    ],
    [
      'deleting the document just added takes "✓ 1 document(s) added" away',
      async (page) => {
        await visit(page, writer.core, 'Library');
        await page.locator('main .load-waiting').first().waitFor({ state: 'detached' });
        await page.locator('main input[type="file"]').setInputFiles({
          name: 'guylines.txt',
          mimeType: 'text/plain',
          buffer: Buffer.from('A guyline keeps the tent up in wind. '.repeat(20)),
        });
        const added = page.locator('main').getByText('✓ 1 document(s) added');
        await added.waitFor();
        await row(page, 'guylines.txt').getByRole('button', { name: 'Delete' }).click();
        await row(page, 'guylines.txt').waitFor({ state: 'detached' });
        await expect.poll(() => added.count()).toBe(0);
      },
    ],
  ])('%s', async (_what, steps) => {
    const { page } = await chromium.open();
    await steps(page);
  });

  // Where the focus goes when a window closes or a row goes: back to what the user pressed,
  // or to the nearest row.
  interface FocusRow {
    place: string;
    screen: string;
    seed: (w: Writer) => Promise<unknown>;
    act: (page: Page) => Promise<void>;
    back: (page: Page) => Locator;
  }
  const FOCUS: FocusRow[] = [
    {
      place: 'Escape from an opened topic',
      screen: 'Topics',
      seed: ({ core, siteId }) =>
        ok(core, 'save_topic', { topic: { site_id: siteId, name: 'Stoves', keywords: [] } }),
      act: async (page) => {
        await row(page, 'Stoves').getByRole('button', { name: 'Open' }).click();
        await page.locator('.modal').getByLabel('Name').waitFor();
        await page.keyboard.press('Escape');
      },
      back: (page) => row(page, 'Stoves').getByRole('button', { name: 'Open' }),
    },
    {
      place: 'Escape from a new topic',
      screen: 'Topics',
      seed: () => Promise.resolve(),
      act: async (page) => {
        await page.getByRole('button', { name: '+ New topic' }).click();
        await page.locator('.modal').getByLabel('Name').waitFor();
        await page.keyboard.press('Escape');
      },
      back: (page) => page.getByRole('button', { name: '+ New topic' }),
    },
    {
      place: 'deleting a category',
      screen: 'Categories',
      seed: async ({ core, siteId }) => {
        for (const name of ['Pans', 'Pots'])
          await ok(core, 'save_category', { category: { site_id: siteId, name, description: '' } });
      },
      act: (page) => row(page, 'Pans').getByRole('button', { name: 'Delete' }).click(),
      back: (page) => row(page, 'Pots').getByRole('button', { name: 'Delete' }),
    },
    {
      place: 'deleting an article template',
      screen: 'Article templates',
      seed: async ({ core }) => {
        for (const name of ['Tarp list', 'Rope list'])
          await ok(core, 'save_template', {
            template: { name, site_id: null, description: '', instructions: '' },
          });
      },
      act: async (page) => {
        const card = page.locator('main .template-card', { hasText: 'Tarp list' });
        await card.getByRole('button', { name: 'Delete' }).click();
        await confirmed(page);
        await card.waitFor({ state: 'detached' });
      },
      back: (page) =>
        page.locator('main .template-card', { hasText: 'Rope list' }).locator('button'),
    },
    {
      place: 'deleting a topic in its window',
      screen: 'Topics',
      seed: async ({ core, siteId }) => {
        for (const name of ['Ropes', 'Knots'])
          await ok(core, 'save_topic', { topic: { site_id: siteId, name, keywords: [] } });
      },
      act: async (page) => {
        await row(page, 'Ropes').getByRole('button', { name: 'Open' }).click();
        const win = page.locator('.modal');
        await win.getByLabel('Name').waitFor();
        await win.getByRole('button', { name: 'Delete', exact: true }).click();
        await confirmed(page);
        await row(page, 'Ropes').waitFor({ state: 'detached' });
      },
      back: (page) => page.locator('main li').filter({ hasNotText: 'Ropes' }).locator('button'),
    },
    ...(
      [
        ['deleting an article from the list', 'Tent', false],
        // The core tells of the change before its answer comes: a load draws the list without
        // the row first.
        ['deleting an article whose answer comes after the list lost it', 'Tarp', true],
      ] as const
    ).map(([place, kind, late]): FocusRow => ({
      place,
      screen: 'Articles',
      seed: async ({ core, siteId, stub }) => {
        const plan = stub.reply;
        try {
          for (const title of [`${kind} pegs`, `${kind} poles`]) {
            stub.reply = () => JSON.stringify(article(title));
            const briefs = await addBriefs(core, siteId, `${title.toLowerCase()} | ${title}`);
            await writeBrief(core, briefs[title]);
          }
        } finally {
          stub.reply = plan;
        }
      },
      act: async (page) => {
        const gone = row(page, `${kind} pegs`);
        if (late)
          await page.route('**/invoke/delete_article', async (route) => {
            const answer = await route.fetch();
            await gone.waitFor({ state: 'detached' });
            await route.fulfill({ response: answer });
          });
        await page.getByRole('button', { name: `Delete ${kind} pegs` }).click();
        await confirmed(page);
        await gone.waitFor({ state: 'detached' });
      },
      back: (page) =>
        page
          .locator('main li')
          .filter({ hasNotText: `${kind} pegs` })
          .locator('button'),
    })),
    {
      // The list goes with its last document.
      place: 'deleting the last library document',
      screen: 'Library',
      seed: ({ core }) =>
        ok(core, 'add_style_document', {
          siteId: null,
          name: 'Knot notes',
          text: 'A bowline holds under load and unties after. '.repeat(20),
          kind: 'knowledge',
        }),
      act: async (page) => {
        await row(page, 'Knot notes').getByRole('button', { name: 'Delete' }).click();
        await page.getByText('No documents yet.').waitFor();
      },
      back: (page) => page.locator('main section.card', { hasText: 'No documents yet.' }),
    },
    {
      // The new research's page replaces the form: the main area holds the focus.
      place: 'starting keyword research',
      screen: 'Keyword research',
      seed: () => Promise.resolve(),
      act: async (page) => {
        // Started without a session to show, and without asking the suggestion service.
        await page.route('**/invoke/kr_create_session', (route) =>
          route.fulfill({ status: 200, contentType: 'application/json', body: 'null' }),
        );
        await page.getByRole('button', { name: '+ New research' }).first().click();
        await page.getByLabel(/^Seed keywords/).fill('tarps');
        await page.getByRole('button', { name: 'Start research' }).click();
        await page.getByRole('button', { name: '+ New research' }).first().waitFor();
      },
      back: (page) => page.locator('main'),
    },
    {
      place: 'saving affiliate credentials',
      screen: 'Affiliate import',
      seed: () => Promise.resolve(),
      act: async (page) => {
        await page.getByLabel('Client ID *').fill('trail-id');
        await page.getByLabel('Client Secret *').fill('trail-secret-1');
        await page.locator('main').getByRole('button', { name: 'Save', exact: true }).click();
        await page.locator('main').getByText('✓ Credentials saved').waitFor();
      },
      back: (page) => page.locator('main').getByRole('button', { name: 'Save', exact: true }),
    },
    {
      // Add is disabled once the field is emptied.
      place: 'adding a learned rule',
      screen: 'Learned rules',
      seed: () => Promise.resolve(),
      act: async (page) => {
        await page.getByLabel('Add your own rule').fill('Name the knot in the first line.');
        await page.locator('main').getByRole('button', { name: 'Add', exact: true }).click();
        await page.getByText('Name the knot in the first line.').waitFor();
      },
      back: (page) => page.getByLabel('Add your own rule'),
    },
  ];

  it.each(FOCUS.map((c) => [c.place, c] as const))(
    'after %s the focus goes back where the user was',
    async (_place, c) => {
      const { page } = await chromium.open();
      await c.seed(writer);
      await visit(page, writer.core, c.screen);
      await page.locator('main h1').first().waitFor();
      await page.locator('.load-waiting').first().waitFor({ state: 'detached' });
      await c.act(page);
      await page.locator('.modal').waitFor({ state: 'detached' });
      await expect.poll(() => focused(c.back(page))).toBe(true);
    },
  );
});
