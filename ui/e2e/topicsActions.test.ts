import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ok, visit } from './screens';
import { chromiumForFile, startWriter, type Writer } from './support';

// What the model answers to every prompt; Autofill reads its plan keys.
const PLAN = {
  description: 'Everything about tarps.',
  keywords: ['tarp', 'best tarp'],
  cluster_ideas: ['ridgelines'],
  cluster_size: { min: 4, max: 9 },
};

const REPLACE =
  'Replace the description, keywords, cluster ideas and sizes in the form with the generated plan?';

const focused = (l: Locator) => l.evaluate((e) => e === document.activeElement);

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
    expect(await win.getByLabel('Description').inputValue()).toBe(description);
    expect(await win.getByLabel('Cluster size max (optional)').inputValue()).toBe(
      description === PLAN.description ? '9' : '',
    );
    expect(await page.getByText(REPLACE).count()).toBe(0);
  });

  const row = (page: Page, name: string) =>
    page.locator('main li').filter({ has: page.getByText(name, { exact: true }) });

  // Where the focus goes when a window closes or a row goes: back to what the user pressed,
  // or to the nearest row.
  const FOCUS: {
    place: string;
    screen: string;
    seed: (w: Writer) => Promise<unknown>;
    act: (page: Page) => Promise<void>;
    back: (page: Page) => Locator;
  }[] = [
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
