import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  addSite,
  answerDiscard,
  asksBefore,
  holdCalls,
  ok,
  openScreen,
  text,
  until,
  visit,
  type Lang,
} from './screens';
import { startSearchStub, type SearchStub } from './searchStub';
import { addBriefs, chromiumForFile, startCore, type Core } from './support';

const FAILURE = 'database is locked';
// The smallest window the program is used in.
const SMALL = { width: 960, height: 640 };

const told = (page: Page) => page.locator('[data-elsewhere] > span');
const saying = (lang: Lang, key: string, params: Record<string, string>) =>
  `✗ ${text(lang, key, params)}: ${text(lang, FAILURE)}`;

// Whether the middle of `control` shows the control itself, not something drawn over it.
const uncovered = (control: Locator) =>
  control.evaluate((el) => {
    const r = el.getBoundingClientRect();
    const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
    return hit !== null && (hit === el || el.contains(hit));
  });
const focusOf = (page: Page) =>
  page.evaluate(() => {
    const at = document.activeElement;
    return at === null || at === document.body ? 'body' : (at.textContent ?? '');
  });

describe('failures told of actions left: where they show, one line a record, in the language of now', () => {
  const chromium = chromiumForFile();
  let core: Core;
  let search: SearchStub;
  const site = { Alpha: 0, Beta: 0 };

  beforeAll(async () => {
    search = await startSearchStub();
    search.suggest = (q) => [`${q} kopen`, `${q} test`];
    core = await startCore({ base: { serper: search.base, suggest: search.base } });
    site.Alpha = await addSite(core, 'Alpha', 'en');
    site.Beta = await addSite(core, 'Beta', 'en');
  });

  afterAll(async () => {
    await core?.stop();
    await search?.close();
  });

  const open = async (screen: string, lang: Lang = 'en', small = true) => {
    const { page } = await chromium.open();
    if (small) await page.setViewportSize(SMALL);
    await visit(page, core, screen, lang);
    await page.locator('main h1').first().waitFor();
    return page;
  };

  // Adds each category on the site shown and leaves for the other site before it fails: each
  // failure is told above the screen.
  const failCategories = async (page: Page, names: string[]) => {
    const held = await holdCalls(page, 'save_category');
    const picker = page.locator('main').getByRole('combobox', { name: 'Site' });
    for (const [i, name] of names.entries()) {
      await page.locator('main').getByLabel('Name', { exact: true }).fill(name);
      await page.getByRole('button', { name: 'Add', exact: true }).click();
      await picker.selectOption({ label: i % 2 === 0 ? 'Beta' : 'Alpha' });
      await held.answer(i, { fails: FAILURE });
    }
    return held;
  };

  it("ten failures leave the screen's heading in the upper half of the window", async () => {
    const page = await open('Categories');
    await failCategories(
      page,
      Array.from({ length: 10 }, (_, i) => `Ten ${i}`),
    );
    await expect.poll(() => told(page).count()).toBe(10);
    const heading = page.locator('main h1').first();
    await expect
      .poll(() => heading.evaluate((h) => h.getBoundingClientRect().bottom))
      .toBeLessThanOrEqual(SMALL.height / 2);
  });

  it.each([3, 10])(
    '%i failures cover neither a window, its focused field nor the question over it',
    async (n) => {
      const page = await open('Categories');
      await failCategories(
        page,
        Array.from({ length: n }, (_, i) => `Over ${n} ${i}`),
      );
      // Not loaded anew: the failures stay told. The last failed name came back as unsaved work.
      const sites = () => page.locator('main h1', { hasText: 'Sites' }).waitFor();
      if (await asksBefore(page, () => openScreen(page, 'Sites'), sites))
        await answerDiscard(page, 'OK');
      await sites();
      await page
        .locator('.site-card', { hasText: 'Alpha' })
        .getByRole('button', { name: 'Edit' })
        .click();
      const window = page.getByRole('dialog');
      await window.getByText('Edit Alpha').waitFor();
      await expect.poll(() => window.locator('[data-elsewhere]').count()).toBe(n);
      const field = window.getByLabel('Name', { exact: true });
      await expect.poll(() => field.evaluate((f) => f === document.activeElement)).toBe(true);
      await expect.poll(() => uncovered(window.getByText('Edit Alpha'))).toBe(true);
      await expect.poll(() => uncovered(field)).toBe(true);

      await field.fill('Alpha typed');
      await page.keyboard.press('Escape');
      const question = page.getByRole('alertdialog');
      const asked = question.getByText('You have unsaved changes. Leave without saving?');
      await asked.waitFor();
      for (const part of [
        asked,
        question.getByRole('button', { name: 'Cancel' }),
        question.getByRole('button', { name: 'OK' }),
      ])
        await expect.poll(() => uncovered(part)).toBe(true);
      await expect.poll(() => focusOf(page)).toBe('OK');
      // Cancel keeps the typed work.
      await page.keyboard.press('Escape');
      await question.waitFor({ state: 'detached' });
      await expect.poll(() => field.inputValue()).toBe('Alpha typed');
    },
  );

  it("two failures of one record are one line, two records' are two, each naming its category; a later success takes its line away", async () => {
    const page = await open('Categories');
    const held = await failCategories(page, ['Tents', 'Boots', 'Tents']);
    const line = (name: string, on: string) =>
      saying('en', 'The category "{name}" was not added to {site}', { name, site: on });
    await expect
      .poll(() => told(page).allTextContents())
      .toEqual([line('Boots', 'Beta'), line('Tents', 'Alpha')]);

    // On Beta now, with Boots given back to retry: added this time.
    await page.locator('main').getByLabel('Name', { exact: true }).fill('Boots');
    await page.getByRole('button', { name: 'Add', exact: true }).click();
    await held.answer(3, 'core');
    await expect.poll(() => told(page).allTextContents()).toEqual([line('Tents', 'Alpha')]);
  });

  it('a failure kept as words reads in the language chosen after it', async () => {
    const page = await open('Learned rules');
    const held = await holdCalls(page, 'learning_add');
    const picker = page.locator('main').getByRole('combobox', { name: 'Site' });
    await picker.selectOption({ label: 'All sites' });
    await page.getByLabel('Add your own rule').fill('Open with an example.');
    await page.getByRole('button', { name: 'Add', exact: true }).click();
    await picker.selectOption({ label: 'Alpha' });
    await held.answer(0, { fails: FAILURE });
    const all = { site: 'All sites' };
    await expect
      .poll(() => told(page).allTextContents())
      .toEqual([saying('en', 'The rule for {site} was not added', all)]);
    await page.getByRole('button', { name: 'NL', exact: true }).click();
    await expect
      .poll(() => told(page).allTextContents())
      .toEqual([
        saying('nl', 'The rule for {site} was not added', { site: text('nl', 'All sites') }),
      ]);
  });

  it.each(['en', 'nl', 'es'] as Lang[])("%s: a row's delete is named by its verb", async (lang) => {
    const title = `Named row ${lang}`;
    await addBriefs(core, site.Alpha, `named row ${lang} | ${title}`);
    // Wide enough for the row's own buttons, not its "⋯" menu.
    const page = await open('Content queue', lang, false);
    await page
      .getByRole('button', { name: text(lang, 'Delete {title}', { title }), exact: true })
      .waitFor();
  });

  it('Keyword research: Delete and its Cancel from the keyboard keep the focus on the buttons', async () => {
    const id = (await ok(core, 'kr_create_session', {
      siteId: site.Alpha,
      seeds: ['tarp'],
      language: 'nl',
      country: 'nl',
      maxDepth: 1,
      maxKeywords: 10,
      maxSerpAnalysis: 10,
    })) as number;
    await until<{ id: number; status: string }[]>(
      core,
      'kr_list_sessions',
      { siteId: null, search: null },
      (all) => all.some((s) => s.id === id && (s.status === 'completed' || s.status === 'failed')),
    );
    const page = await open('Keyword research');
    await page.locator('main li button', { hasText: 'tarp' }).click();
    const remove = page.getByRole('button', { name: 'Delete', exact: true });
    await remove.focus();
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: 'Yes, delete' }).waitFor();
    await expect.poll(() => focusOf(page)).toBe('Cancel');
    await page.keyboard.press('Enter');
    await remove.waitFor();
    await expect.poll(() => focusOf(page)).toBe('Delete');
  });
});
