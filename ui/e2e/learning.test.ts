import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startModelStub, type ModelStub } from './modelStub';
import { LANGS, SLOW, ok, shot, text, visit } from './screens';
import { openBrowser, startCore, type Browser, type Core } from './support';

const PROPOSED =
  'Open every article with a concrete example and keep each paragraph short and plain.';

describe('the learned rules, served', () => {
  let core: Core;
  let browser: Browser;
  let stub: ModelStub;

  beforeAll(async () => {
    stub = await startModelStub();
    stub.reply = () => JSON.stringify({ instructions: PROPOSED, reason: 'Merged the two rules.' });
    browser = await openBrowser();
  });

  // Each test has its own program without rules: the rules and versions are global.
  beforeEach(async () => {
    core = await startCore();
    await ok(core, 'save_settings', {
      values: {
        text_provider: 'anthropic',
        anthropic_api_key: 'sk-ant-learning-1',
        anthropic_base_url: stub.base,
      },
    });
  });

  afterEach(async () => {
    await core?.stop();
  });

  afterAll(async () => {
    await browser?.close();
    await stub?.close();
  });

  const addRules = async () => {
    for (const rule of ['Be concise', 'Use a concrete example first.'])
      await ok(core, 'learning_add', { siteId: null, rule });
  };

  const rules = () => browser.page.locator('.rules .rule');
  const notice = () => browser.page.getByRole('status');

  it('adds a rule of ten characters, not one of nine', async () => {
    const { page } = browser;
    await visit(page, core, 'Learned rules');
    await page.getByText('No rules yet.', { exact: false }).waitFor();
    await expect
      .poll(() => page.getByRole('button', { name: 'Suggest an improvement' }).isDisabled())
      .toBe(true);
    const field = page.getByLabel('Add your own rule');
    const add = page.getByRole('button', { name: 'Add', exact: true });
    await field.fill('  123456789  ');
    await expect.poll(() => add.isDisabled()).toBe(true);
    await field.fill('Be concise');
    await add.click();
    await notice().getByText('✓ Rule added').waitFor();
    await expect.poll(() => field.inputValue()).toBe('');
    await rules().first().getByText('Be concise').waitFor();
    await field.fill('Use a concrete example first.');
    await add.click();
    await expect.poll(() => rules().count(), SLOW).toBe(2);
  });

  it.each([
    ['dismissed', 'Dismiss', null],
    ['applied and rolled back', 'Apply', 'Applied to the pipeline'],
  ])('a suggestion %s', async (_name, button, success) => {
    const { page } = browser;
    await addRules();
    await visit(page, core, 'Learned rules');
    await page.getByRole('button', { name: 'Suggest an improvement' }).click();
    await notice().getByText('✓ Suggestion ready').waitFor();
    const suggestion = page.locator('.suggestion');
    await suggestion.getByText('Merged the two rules.').waitFor();
    await suggestion.getByText(PROPOSED).waitFor();
    await page.getByRole('button', { name: button, exact: true }).click();
    await suggestion.waitFor({ state: 'detached' });
    if (success === null) return;
    await notice().getByText(`✓ ${success}`).waitFor();
    const pipeline = (await ok(core, 'get_pipeline', { kind: 'article', siteId: null })) as {
      steps: { type: string; config: Record<string, unknown> }[];
    };
    expect(pipeline.steps.find((s) => s.type === 'write')!.config.extra_instructions).toBe(
      PROPOSED,
    );
    await shot(page, 'learning-versions-en');
    await page.getByRole('button', { name: 'Roll back' }).click();
    await notice().getByText('✓ Rolled back').waitFor();
    await page.getByText('— rolled back', { exact: false }).waitFor();
  });

  it('switches a rule off and on and deletes it without asking', async () => {
    await addRules();
    await visit(browser.page, core, 'Learned rules');
    const row = rules().filter({ hasText: 'Be concise' });
    await row.getByRole('button', { name: 'Turn off' }).click();
    await expect.poll(() => row.getAttribute('class'), SLOW).toContain('faded');
    await row.getByRole('button', { name: 'Turn on' }).click();
    await row.getByRole('button', { name: 'Turn off' }).waitFor();
    await row.getByRole('button', { name: 'Delete' }).click();
    await row.waitFor({ state: 'detached' });
  });

  it.each(LANGS)('speaks %s', async (lang) => {
    const { page } = browser;
    await visit(page, core, 'Learned rules', lang);
    for (const key of ['Active rules', 'Quality per week', 'Improve the writing prompt'])
      await page.getByText(text(lang, key), { exact: true }).first().waitFor();
    // The explanation stays English.
    await page.getByText('When an article scores badly', { exact: false }).waitFor();
    await shot(page, `learning-${lang}`);
  });
});
