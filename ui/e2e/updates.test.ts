import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  openBrowser,
  startCore,
  startUpdateService,
  type Browser,
  type Core,
  type UpdateService,
} from './support';

describe('the Updates panel against a loopback update service', () => {
  let updates: UpdateService;
  let core: Core;
  let browser: Browser;

  beforeAll(async () => {
    updates = await startUpdateService('offer');
    updates.notes = 'Faster start.\nClearer errors.';
    core = await startCore({ updates: updates.base });
    browser = await openBrowser();
  });

  afterAll(async () => {
    await browser?.close();
    await core?.stop();
    await updates?.close();
  });

  it('offers the new version, keeps it through a failed check and drops it when none is offered', async () => {
    const { page } = browser;
    await page.goto(core.url);

    // The first check runs by itself a few seconds after the frame is drawn.
    const badge = page.locator('.update-badge');
    await badge.waitFor({ timeout: 20_000 });
    expect(await badge.textContent()).toBe('Update available: v0.1.2');
    expect(updates.paths[0]).toMatch(/^\/api\/updates\/[^/]+\/[^/]+\/0\.1\.1$/);

    await badge.click();
    await page.locator('main h1').filter({ hasText: 'Updates' }).waitFor();
    const panel = page.locator('.updates');
    expect(await panel.locator('.update-version').textContent()).toBe(
      'Version 0.1.2 is available.',
    );
    expect(await panel.locator('.update-notes').textContent()).toBe(
      'Faster start.\nClearer errors.',
    );
    const main = panel.getByRole('button', { name: 'Update and restart' });
    expect(await main.isEnabled()).toBe(true);

    // A failing service: the offer stays, with the grey line under it.
    updates.mode = 'broken';
    await panel.getByRole('button', { name: 'Check for updates' }).click();
    await panel.getByText('Could not check for updates right now.').waitFor();
    expect(await panel.locator('.update-version').textContent()).toBe(
      'Version 0.1.2 is available.',
    );
    expect(await badge.count()).toBe(1);

    // No update any more: the badge goes and the panel says so.
    updates.mode = 'none';
    await panel.getByRole('button', { name: 'Check for updates' }).click();
    await panel.getByText('Quillory is up to date.').waitFor();
    expect(await badge.count()).toBe(0);
    expect(await panel.getByText('Could not check for updates right now.').count()).toBe(0);
    expect(browser.errors).toEqual([]);
  });
});
