import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { LANGS, addSite, ok, shot, text, visit } from './screens';
import { openBrowser, startCore, type Browser, type Core } from './support';

interface Row {
  id: number;
  name: string;
  site_id: number | null;
  word_count: number | null;
  match_intents: string;
  fields: string;
}

describe('the templates, served', () => {
  let core: Core;
  let browser: Browser;
  let siteId: number;

  beforeAll(async () => {
    core = await startCore();
    siteId = await addSite(core, 'Kookblog');
    browser = await openBrowser();
  });

  afterAll(async () => {
    await browser?.close();
    await core?.stop();
  });

  const stored = async (name: string) =>
    ((await ok(core, 'list_templates', { siteId: null })) as Row[]).find((r) => r.name === name);
  const card = (name: string) =>
    browser.page
      .locator('.template-card')
      .filter({ has: browser.page.getByText(name, { exact: true }) });
  const modal = () => browser.page.locator('.modal');
  // A template of the test's own, for all sites, with the given fields.
  const seed = (name: string, fields: { key: string; label: string }[] = []) =>
    ok(core, 'save_template', {
      template: {
        name,
        site_id: null,
        description: '',
        instructions: '',
        word_count: null,
        match_intents: '[]',
        fields: JSON.stringify(fields),
      },
    });

  it('creates a template with intents and fields for one site', async () => {
    const { page } = browser;
    await visit(page, core, 'Article templates');
    await page.getByRole('button', { name: '+ New template' }).click();
    const save = modal().getByRole('button', { name: 'Save', exact: true });
    await expect.poll(() => save.isDisabled()).toBe(true);
    await modal().getByLabel('Name').fill('Recept');
    await modal().getByLabel('Available for').selectOption({ label: 'Kookblog' });
    await modal().getByLabel('Target length (words)').fill('');
    await modal().getByLabel('comparison').check();
    await modal().getByLabel('informational').check();
    await modal().getByRole('button', { name: '+ Add field' }).click();
    await modal().getByRole('button', { name: '+ Add field' }).click();
    await modal().getByRole('button', { name: '+ Add field' }).click();
    const fields = modal().getByPlaceholder('Field name, e.g. Servings');
    await fields.nth(0).fill('Cooking time (min)');
    await fields.nth(2).fill('Servings');
    await shot(page, 'templates-editor-en');
    await save.click();
    await modal().waitFor({ state: 'detached' });
    const row = await stored('Recept');
    expect(row).toMatchObject({ site_id: siteId, word_count: null });
    expect(JSON.parse(row!.match_intents)).toEqual(['comparison', 'informational']);
    expect(JSON.parse(row!.fields)).toEqual([
      { key: 'cooking_time_min', label: 'Cooking time (min)' },
      { key: 'servings', label: 'Servings' },
    ]);
    await card('Recept').getByText('Kookblog').waitFor();
    await expect
      .poll(() => card('Recept').locator('.pill').allTextContents())
      .toEqual(['auto: comparison', 'auto: informational', 'used 0×']);
  });

  it('edits a template and keeps the keys of renamed fields', async () => {
    await seed('Stoofpot', [
      { key: 'cooking_time_min', label: 'Cooking time (min)' },
      { key: 'servings', label: 'Servings' },
    ]);
    await visit(browser.page, core, 'Article templates');
    await card('Stoofpot').getByRole('button', { name: 'Edit' }).click();
    await modal().getByPlaceholder('Field name, e.g. Servings').first().fill('Bereidingstijd');
    await modal().getByLabel('Target length (words)').fill('900');
    await modal().getByRole('button', { name: 'Save', exact: true }).click();
    await modal().waitFor({ state: 'detached' });
    const row = await stored('Stoofpot');
    expect(row!.word_count).toBe(900);
    expect(JSON.parse(row!.fields)[0]).toEqual({
      key: 'cooking_time_min',
      label: 'Bereidingstijd',
    });
    await card('Stoofpot').getByText('~900 words').waitFor();
  });

  it('opens a template with broken intents with none ticked', async () => {
    const { page } = browser;
    await visit(page, core, 'Article templates');
    await ok(core, 'save_template', {
      template: {
        name: 'Kapot',
        site_id: null,
        description: 'Oude rij',
        instructions: '',
        word_count: 0,
        match_intents: '{niet json',
        fields: '[]',
      },
    });
    await card('Kapot').getByText('All sites').waitFor();
    await expect.poll(() => card('Kapot').locator('.pill').allTextContents()).toEqual(['used 0×']);
    await card('Kapot').getByRole('button', { name: 'Edit' }).click();
    for (const intent of ['informational', 'commercial', 'commercial hard', 'comparison'])
      await expect.poll(() => modal().getByLabel(intent, { exact: true }).isChecked()).toBe(false);
    await page.keyboard.press('Escape');
    await modal().waitFor({ state: 'detached' });
  });

  it('deletes only after the confirmation', async () => {
    const { page } = browser;
    await seed('Weg');
    await visit(page, core, 'Article templates');
    const dialog = page.locator('.dialog');
    await card('Weg').getByRole('button', { name: 'Delete' }).click();
    await dialog
      .getByText('Delete this template? Articles using it fall back to automatic.')
      .waitFor();
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor({ state: 'detached' });
    expect(await stored('Weg')).toBeDefined();
    await card('Weg').getByRole('button', { name: 'Delete' }).click();
    await dialog.getByRole('button', { name: 'OK' }).click();
    await card('Weg').waitFor({ state: 'detached' });
    expect(await stored('Weg')).toBeUndefined();
  });

  it.each(LANGS)('speaks %s', async (lang) => {
    const { page } = browser;
    await seed(`Taal ${lang}`);
    await visit(page, core, 'Article templates', lang);
    await page.getByText(text(lang, 'Edit'), { exact: true }).first().waitFor();
    await shot(page, `templates-${lang}`);
    await page.getByRole('button', { name: text(lang, '+ New template') }).click();
    await modal().getByText(text(lang, 'Use automatically for search intent')).waitFor();
    await modal().getByText(text(lang, 'commercial hard'), { exact: true }).waitFor();
    await shot(page, `templates-editor-${lang}`);
    await page.keyboard.press('Escape');
  });
});
