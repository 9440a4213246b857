import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { answerDiscard, ok, visit } from './screens';
import { chromiumForFile, startCore, type Core } from './support';

const QUESTION = 'You have unsaved changes. Leave without saving?';

// One program for the file: Alpha, a site with nothing ticked, and Beta, with two search
// intents and two days without publishing already ticked and the site paused.
describe('the site editor, its own actions and what it asks, served', () => {
  const chromium = chromiumForFile();
  let core: Core;

  beforeAll(async () => {
    core = await startCore();
    await ok(core, 'save_site', { site: { name: 'Alpha', domain: 'alpha.test', language: 'en' } });
    await ok(core, 'save_site', {
      site: {
        name: 'Beta',
        domain: 'beta.test',
        language: 'en',
        is_active: 0,
        excluded_days: '[0,6]',
        settings: JSON.stringify({ search_intents: ['informational', 'practical'] }),
      },
    });
  });

  afterAll(async () => {
    await core?.stop();
  });

  // Opens the editor of `site` on the step `tab`.
  async function editor(site: string, tab: RegExp): Promise<Page> {
    const { page } = await chromium.open();
    await visit(page, core, 'Sites');
    await page
      .locator('main .site-card', { hasText: site })
      .getByRole('button', { name: 'Edit', exact: true })
      .click();
    await page.locator('.modal').getByRole('tab', { name: tab }).click();
    return page;
  }

  // Whether the question comes before `done` (what the action does without asking) holds.
  const asks = (page: Page, done: Promise<void>) =>
    Promise.race([
      page
        .locator('.dialog')
        .getByText(QUESTION)
        .waitFor()
        .then(() => true),
      done.then(() => false),
    ]);

  // A checkbox put back holds no work: pressed twice, by the box or by its label's text.
  const BOXES: [string, string, RegExp, string | RegExp][] = [
    ['"Site is active"', 'Alpha', /Basics/, /Site is active/],
    ['a search intent', 'Alpha', /Schedule/, 'comparison'],
    ['a "Do not publish on" day', 'Alpha', /Schedule/, 'Mon'],
    ['"Site is active", of a paused site', 'Beta', /Basics/, /Site is active/],
    ['a search intent ticked before', 'Beta', /Schedule/, 'informational'],
    ['a day ticked before', 'Beta', /Schedule/, 'Sun'],
  ];

  it.each(
    BOXES.flatMap(([what, site, tab, name]) =>
      (['box', 'label'] as const).map((by) => [what, by, site, tab, name] as const),
    ),
  )(
    'the site editor: %s pressed twice by its %s, then Escape: no question',
    async (_what, by, site, tab, name) => {
      const page = await editor(site, tab);
      const modal = page.locator('.modal');
      const box = modal.getByRole('checkbox', { name });
      const label = modal.locator('label.check', { hasText: name });
      const was = await box.isChecked();
      for (const state of [!was, was]) {
        if (by === 'box') await box.click();
        // On the label's text, at its end.
        else await label.click({ position: { x: (await label.boundingBox())!.width - 4, y: 8 } });
        await expect.poll(() => box.isChecked()).toBe(state);
      }
      await page.keyboard.press('Escape');
      expect(await asks(page, modal.waitFor({ state: 'detached' }))).toBe(false);
    },
  );

  // The brand assistant's Cancel drops its answers: only after asking when one is typed.
  it.each([
    ['an answer typed', 'Camping gear for families', true],
    ['nothing typed', '', false],
  ] as const)("the brand assistant's Cancel with %s", async (_what, typed, question) => {
    const page = await editor('Alpha', /Brand & style/);
    const modal = page.locator('.modal');
    const button = (name: string) => modal.getByRole('button', { name, exact: true });
    await button('Start the assistant').click();
    const answer = modal.locator('.assistant textarea').first();
    await answer.fill(typed);
    await button('Cancel').first().click();
    const closed = button('Start the assistant').waitFor();
    expect(await asks(page, closed)).toBe(question);
    if (!question) return;
    await answerDiscard(page, 'Cancel');
    await expect.poll(() => answer.inputValue()).toBe(typed);
    await button('Cancel').first().click();
    await answerDiscard(page, 'OK');
    await button('Start the assistant').click();
    await expect.poll(() => answer.inputValue()).toBe('');
    // Nothing of the assistant's is left to ask for.
    await page.keyboard.press('Escape');
    expect(await asks(page, modal.waitFor({ state: 'detached' }))).toBe(false);
  });
});
