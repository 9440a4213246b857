import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { LANGS, openScreen, setLang, shot, text } from './screens';
import { chromiumForFile, startCore, waitUntil, type Core } from './support';

describe('the integrations screen, served', () => {
  const chromium = chromiumForFile();
  let core: Core;

  beforeAll(async () => {
    core = await startCore();
  });

  afterAll(async () => {
    await core?.stop();
  });

  // A page of its own on Integrations, allowed to use the clipboard.
  async function open() {
    const browser = await chromium.open();
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], {
      origin: core.origin,
    });
    await browser.page.goto(core.url);
    await openScreen(browser.page, 'Integrations');
    return browser;
  }

  it('writes the plug-in to the Downloads folder and keeps the result across tabs', async () => {
    const { page } = await open();
    const button = page.getByRole('button', { name: 'Download the WordPress plugin (zip)' });
    await button.click();
    const saved = page.getByText(/^Saved to /);
    const path = join(core.home, 'Downloads', 'quillory-wordpress-plugin-2.4.0.zip');
    await expect.poll(() => saved.textContent()).toBe(`Saved to ${path}`);
    expect(readFileSync(path).subarray(0, 2).toString()).toBe('PK');

    // A second press writes the file again and shows the same path.
    await button.click();
    await expect.poll(async () => saved.textContent()).toBe(`Saved to ${path}`);
    expect(existsSync(path)).toBe(true);

    await page.getByRole('tab', { name: 'Laravel' }).click();
    await page.getByRole('tab', { name: 'WordPress' }).click();
    await page.getByText(`Saved to ${path}`).waitFor();
  });

  it('copies a code block exactly, with the spaces before the comments', async () => {
    const { page } = await open();
    await page.getByRole('tab', { name: 'Laravel' }).click();
    const block = page.locator('.code-block', { hasText: 'quillory:distribute my-topic' });
    await block.getByRole('button', { name: 'Copy' }).click();
    await block.getByRole('button', { name: 'Copied' }).waitFor();
    await expect
      .poll(() => page.evaluate(() => navigator.clipboard.readText()))
      .toBe(
        'php artisan quillory:distribute            # every cluster\n' +
          'php artisan quillory:distribute my-topic   # one cluster',
      );
  });

  it('shows every tab in three languages', async () => {
    const browser = await open();
    const { page } = browser;
    const tabs = [
      ['WordPress', 'Install the plugin'],
      ['Laravel', 'Install the package in your Laravel project'],
      ['Shopify', 'Add the Liquid bundle to your theme'],
      ['Custom API', 'Choose Custom API for the site'],
      ['Compare', 'Publish and update an article'],
    ];
    for (const lang of LANGS) {
      await setLang(page, lang);
      await page.reload();
      await openScreen(page, text(lang, 'Integrations'));
      for (const [tab, line] of tabs) {
        await page.getByRole('tab', { name: text(lang, tab), exact: true }).click();
        await page.getByText(text(lang, line), { exact: true }).first().waitFor();
        await shot(page, `integrations-${tab.toLowerCase().replace(' ', '-')}-${lang}`);
      }

      // The WordPress guide names the fields and the test button of the site editor's
      // Connect step as that step shows them.
      await page.getByRole('tab', { name: 'WordPress', exact: true }).click();
      const step = page.locator('.guide-step', {
        hasText: text(lang, 'Connect the site in the app'),
      });
      // The step's first value is the site's address, not a field.
      const labels = (
        await waitUntil(
          'the fields the guide names',
          () => step.locator('.value-label').allTextContents(),
          (all) => all.length === 3,
        )
      ).slice(1);
      const press = (await step.locator('p', { hasText: 'WordPress' }).last().textContent())!;
      const named = /'([^']+)'/.exec(press)?.[1] ?? press;
      await openScreen(page, text(lang, 'Sites'));
      await page.getByRole('button', { name: text(lang, '+ Connect site') }).click();
      const editor = page.getByRole('dialog');
      await editor.getByRole('tab', { name: `2. ${text(lang, 'Connect')}` }).click();
      const shown = editor.locator('.field-label');
      await expect
        .poll(async () => {
          const now = await shown.allTextContents();
          return labels.filter((label) => !now.includes(label));
        })
        .toEqual([]);
      await editor.getByRole('button', { name: named, exact: true }).waitFor();
    }
    expect(browser.errors).toEqual([]);
  });
});
