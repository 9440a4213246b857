import type { Route } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ok, visit } from './screens';
import { chromiumForFile, startCore, type Core } from './support';

interface Step {
  type: string;
  label: string;
  enabled: boolean;
}

describe('typed work on the pipeline screen, served', () => {
  const chromium = chromiumForFile();
  let core: Core;

  beforeAll(async () => {
    core = await startCore();
  });

  afterAll(async () => {
    await core?.stop();
  });

  it('keeps an edit made while Save is on its way as unsaved work over the reload', async () => {
    const { page } = await chromium.open();
    // The save reaches the core only when the test lets it.
    const held: Route[] = [];
    await page.route('**/invoke/save_pipeline', (route) => void held.push(route));
    await visit(page, core, 'Pipeline');
    const card = (type: string) => page.locator(`.step-card[data-step="${type}"]`);
    await card('images').getByRole('switch').click();
    await page.getByRole('button', { name: 'Save changes' }).click();
    await expect.poll(() => held.length).toBe(1);
    const name = card('write').getByRole('textbox', { name: 'Name' });
    await name.fill('Write it well');
    await held[0].continue();

    await page.locator('main').getByText('✓ Saved. New articles use this pipeline.').waitFor();
    await page.locator('main .load-waiting').waitFor({ state: 'detached' });
    await expect.poll(() => name.inputValue()).toBe('Write it well');
    await expect.poll(() => card('images').getByRole('switch').isChecked()).toBe(false);
    await page.getByRole('button', { name: 'Save changes' }).waitFor();
    const { steps } = (await ok(core, 'get_pipeline', { kind: 'article', siteId: null })) as {
      steps: Step[];
    };
    expect(steps.find((s) => s.type === 'images')?.enabled).toBe(false);
    expect(steps.find((s) => s.type === 'write')?.label).toBe('Write the article');
  });
});
