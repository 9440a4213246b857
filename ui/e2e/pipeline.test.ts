import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { es } from '../src/i18n/tables/es';
import { nl } from '../src/i18n/tables/nl';
import { LANGS, SLOW, addSite, ok, shot, text, visit } from './screens';
import { openBrowser, startCore, type Browser, type Core } from './support';

interface Step {
  id: string;
  type: string;
  enabled: boolean;
  config: Record<string, unknown>;
}

describe('the pipeline editor, served', () => {
  let core: Core;
  let browser: Browser;
  let page: Page;

  beforeAll(async () => {
    browser = await openBrowser();
  });

  // Each test has its own program, with the default pipelines, and its own page: one test
  // stops that page's clock.
  beforeEach(async () => {
    core = await startCore();
    await addSite(core, 'Appeltuin', 'de');
    page = await browser.context.newPage();
    await visit(page, core, 'Pipeline');
  });

  afterEach(async () => {
    await page?.close();
    await core?.stop();
  });

  afterAll(async () => {
    await browser?.close();
  });

  const card = (type: string) => page.locator(`.step-card[data-step="${type}"]`);
  const intro = () => page.locator('.intro');
  const stored = async (kind: string, siteId: number | null = null) =>
    (await ok(core, 'get_pipeline', { kind, siteId })) as { steps: Step[]; source: string };

  it('texts of every step type the catalogue names are in both tables', async () => {
    const catalog = (await ok(core, 'pipeline_catalog')) as {
      label: string;
      group: string;
      help: string;
      fields: { label: string; help?: string; options?: string[] }[];
    }[];
    const texts = catalog.flatMap((e) => [
      e.label,
      e.group,
      e.help,
      ...e.fields.flatMap((f) => [f.label, f.help ?? '', ...(f.options ?? [])]),
    ]);
    const missing = texts.filter((t) => t !== '' && (!(t in nl) || !(t in es)));
    expect(missing).toEqual([]);
  });

  it('locks the rewrite step on the Rewrite tab and lets a write step go', async () => {
    await page.getByRole('tab', { name: 'Rewrite' }).click();
    await card('rewrite').waitFor();
    await expect.poll(() => card('rewrite').getByRole('switch').isDisabled()).toBe(true);
    await card('rewrite').getByText('Required', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Add step' }).click();
    await page
      .locator('.modal')
      .getByRole('button', { name: /^Write the article/ })
      .click();
    const write = card('write');
    await expect.poll(() => write.getByRole('switch').isDisabled()).toBe(false);
    await write.getByRole('switch').click();
    await expect.poll(() => write.getAttribute('class'), SLOW).toContain('faded');
    await write.getByRole('button', { name: 'Delete' }).click();
    await write.waitFor({ state: 'detached' });
  });

  it('gives two added steps of one type their own ids under a stopped clock', async () => {
    await page.clock.setFixedTime(new Date('2026-12-13T10:00:00Z'));
    await page.getByRole('tab', { name: 'Article' }).click();
    await card('write').waitFor();
    for (let i = 0; i < 2; i++) {
      await page.getByRole('button', { name: 'Add step' }).click();
      await page.getByRole('button', { name: /^Your own AI step/ }).click();
    }
    await expect.poll(() => card('custom_llm').count(), SLOW).toBe(2);
    // The second one's options are open: its creativity shows the catalogue's default.
    const creativity = card('custom_llm').nth(1).getByLabel('Creativity (0-1)');
    await expect.poll(() => creativity.inputValue()).toBe('0.5');
    await creativity.fill('');
    await page.getByRole('button', { name: 'Save changes' }).click();
    await page.locator('main').getByText('✓ Saved. New articles use this pipeline.').waitFor();
    await page.getByRole('button', { name: 'Saved' }).waitFor();
    const { steps, source } = await stored('article');
    const custom = steps.filter((s) => s.type === 'custom_llm');
    expect(custom.map((s) => s.id)).toEqual([
      `custom_llm_${Date.parse('2026-12-13T10:00:00Z')}`,
      `custom_llm_${Date.parse('2026-12-13T10:00:00Z') + 1}`,
    ]);
    expect(custom[1].config).toEqual({ temperature: null });
    expect(source).toBe('global');
    await expect
      .poll(() => intro().textContent())
      .toContain('You customised the default pipeline.');
  });

  it('names the source in force after a reset of a site list', async () => {
    // A customised default pipeline: its own stored copy of the steps.
    const { steps } = await stored('article');
    await ok(core, 'save_pipeline', { kind: 'article', siteId: null, steps });
    await visit(page, core, 'Pipeline');
    await page.getByLabel('Site').selectOption({ label: 'Only Appeltuin' });
    await page.getByText('You customised the default pipeline.', { exact: false }).waitFor();
    await card('images').getByRole('switch').click();
    await page.getByRole('button', { name: 'Save changes' }).click();
    await intro().getByText('This site has its own pipeline.', { exact: false }).waitFor();
    await page.getByRole('button', { name: 'Reset' }).click();
    await page.locator('.dialog').getByText('Go back to the default pipeline?').waitFor();
    await page.locator('.dialog').getByRole('button', { name: 'OK' }).click();
    await page.locator('main').getByText('✓ Back to default').waitFor();
    await intro().getByText('You customised the default pipeline.', { exact: false }).waitFor();
  });

  it('opens the default prompt of the write step', async () => {
    await card('write').getByRole('button', { name: 'Options' }).click();
    await card('write').getByRole('button', { name: 'Show the default prompt' }).click();
    const modal = page.locator('.modal');
    await modal.getByText('Default prompt — Write the article').waitFor();
    await expect
      .poll(async () => (await modal.locator('pre').textContent())?.length)
      .toBeGreaterThan(100);
    await shot(page, 'pipeline-prompt-en');
    await page.keyboard.press('Escape');
  });

  it.each(LANGS)('speaks %s', async (lang) => {
    await visit(page, core, 'Pipeline', lang);
    await page.getByText(text(lang, 'Write the article'), { exact: false }).first().waitFor();
    await page.getByText(text(lang, 'Add step'), { exact: true }).waitFor();
    await shot(page, `pipeline-${lang}`);
    await page.getByRole('button', { name: text(lang, 'Add step'), exact: true }).click();
    await page.locator('.modal').getByText(text(lang, 'Your own AI step')).waitFor();
    await shot(page, `pipeline-add-step-${lang}`);
    await page.keyboard.press('Escape');
    await page
      .locator('.step-card')
      .first()
      .getByRole('button', { name: text(lang, 'Options') })
      .click();
    await page
      .getByRole('button', { name: text(lang, 'Show the default prompt') })
      .first()
      .click();
    await page.locator('.modal pre').waitFor();
    await shot(page, `pipeline-prompt-${lang}`);
    await page.keyboard.press('Escape');
  });
});
