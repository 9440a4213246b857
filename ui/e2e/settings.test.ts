import { spawn } from 'node:child_process';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { startModelStub } from './modelStub';
import { LANGS, SLOW, answerDiscard, ok, openScreen, setLang, shot, text } from './screens';
import { chromiumForFile, forThisTest, startCore } from './support';

describe('the settings, served', () => {
  const chromium = chromiumForFile();

  // A program and a model service of its own for each test, with `values` stored before the
  // Settings screen is shown.
  async function open(values: Record<string, string> = {}, models: string[] = []) {
    const stub = await startModelStub();
    stub.models = models;
    forThisTest({ stop: () => stub.close() });
    const core = forThisTest(await startCore());
    // The picture pickers have keys of their own, so only the main pickers follow the
    // main keys.
    await ok(core, 'save_settings', {
      values: {
        anthropic_base_url: stub.base,
        openai_base_url: stub.base,
        image_api_key: 'sk-picture-key-1234',
        image_text_api_key: 'sk-ant-picture-text-1234',
        ...values,
      },
    });
    const browser = await chromium.open();
    const { page } = browser;
    await page.goto(core.url);
    await openScreen(page, 'Settings');
    // The form takes input only once it holds the stored values.
    await expect
      .poll(() => page.getByLabel('ChatGPT / OpenAI key — creates the pictures').inputValue(), SLOW)
      .toBe('••••1234');
    return {
      core,
      stub,
      page,
      // Every load has answered. What the page does not ask for shows only as the absence
      // of a request once the network is quiet.
      settled: () => page.waitForLoadState('networkidle'),
      models: () => stub.of('/v1/models').length,
    };
  }

  // The Claude picker's field, whose hint says when a list has come for its key.
  const claudePicker = (page: Page) =>
    page
      .getByLabel('Claude model', { exact: true })
      .locator('xpath=ancestor::div[contains(@class, "field")][1]');
  const LIVE = "The best choices from your key's models.";

  it('asks for the models once, when the key grows past eight characters', async () => {
    const { page, stub, settled, models } = await open();
    // The three picture pickers have long keys and load once when shown.
    await expect.poll(models).toBe(3);
    await settled();
    const before = models();
    const key = page.getByLabel('Anthropic API key');
    await key.pressSequentially('sk-ant-1');
    await settled();
    expect(models()).toBe(before);
    await key.pressSequentially('2');
    await expect.poll(models).toBe(before + 1);
    expect(stub.of('/v1/models').at(-1)!.headers['x-api-key']).toBe('sk-ant-12');
    // Only once the list has come does typing on ask nothing: a list still on its way is asked
    // again for the key now typed (the next row).
    await claudePicker(page).getByText(LIVE).waitFor();
    await key.pressSequentially('345');
    await key.press('Backspace');
    await settled();
    expect(models()).toBe(before + 1);
  });

  it('asks again for the key now typed while the list for the key before is on its way', async () => {
    const { page, stub, settled, models } = await open();
    await expect.poll(models).toBe(3);
    await settled();
    const before = models();
    const key = page.getByLabel('Anthropic API key');
    const release = stub.holdModels();
    await key.pressSequentially('sk-ant-12');
    await expect.poll(models).toBe(before + 1);
    await key.pressSequentially('3');
    await expect.poll(models).toBe(before + 2);
    expect(stub.of('/v1/models').at(-1)!.headers['x-api-key']).toBe('sk-ant-123');
    release();
    await claudePicker(page).getByText(LIVE).waitFor();
    await key.pressSequentially('4');
    await settled();
    expect(models()).toBe(before + 2);
  });

  it.each([
    [
      'a stored model outside the list shows first, selected',
      ['gpt-4o', 'gpt-4.1'],
      async (page: Page) => {
        const select = page.getByLabel('ChatGPT model', { exact: true });
        // The stored settings and the live list come in their own time.
        await expect.poll(() => select.inputValue()).toBe('my-finetune-1');
        await expect
          .poll(() => select.locator('option').first().textContent())
          .toBe('my-finetune-1');
      },
    ],
    [
      'a live list without recommendations keeps the standard list and offers the rest',
      ['o3', 'whisper-1', 'my-finetune-1', 'davinci-002', 'tts-1'],
      async (page: Page) => {
        const select = page.getByLabel('ChatGPT model', { exact: true });
        await page.getByText("The best choices from your key's models.").first().waitFor();
        await expect
          .poll(() => select.locator('option').allTextContents())
          .toContain('gpt-4.1 — best quality');
        const picker = select.locator('xpath=ancestor::div[contains(@class, "field")][1]');
        await picker.getByRole('switch', { name: 'Show all 5 models your key returns' }).click();
        const more = select.locator('optgroup[label="More models"] option');
        await expect
          .poll(() => more.allTextContents())
          .toEqual(['whisper-1', 'tts-1', 'o3', 'my-finetune-1', 'davinci-002']);
      },
    ],
  ])('%s', async (_name, ids, check) => {
    const { page, settled } = await open(
      { openai_api_key: 'sk-openai-key-123', openai_model: 'my-finetune-1' },
      ids,
    );
    await settled();
    await check(page);
  });

  it('shows the autopilot fields only with the autopilot', async () => {
    const { page } = await open();
    const rewrites = page.getByLabel('Automatic rewrites per article (0-3)');
    await page.getByRole('radio', { name: /Autopilot/ }).click();
    await rewrites.waitFor();
    await page.getByLabel('If it is still below the threshold').waitFor();
    await shot(page, 'settings-autopilot-en');
    await rewrites.fill('2');
    await page.getByRole('radio', { name: /First draft/ }).click();
    await rewrites.waitFor({ state: 'detached' });
    await page.getByRole('radio', { name: /Autopilot/ }).click();
    await expect.poll(() => rewrites.inputValue()).toBe('2');
  });

  it('saves what changed and leaves what the core changed meanwhile', async () => {
    const { page, core, settled } = await open({ openai_api_key: 'sk-openai-key-123' });
    await settled();
    await ok(core, 'save_settings', { values: { lead_days: '9', daily_jobs_date: '2026-12-13' } });
    await page.getByLabel('Quality threshold (0-100)').fill('75');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByRole('button', { name: '✓ Saved' }).waitFor();
    const stored = (await ok(core, 'get_settings')) as Record<string, string>;
    expect(stored).toMatchObject({
      quality_threshold: '75',
      lead_days: '9',
      daily_jobs_date: '2026-12-13',
    });
    // The stored keys came back masked and were not sent again.
    expect(stored.openai_api_key).toMatch(/^••••/);
    await page.getByLabel('Quality threshold (0-100)').fill('76');
    await page.getByRole('button', { name: 'Save', exact: true }).waitFor();
  });

  it('asks before leaving with a typed key, keeps it on Cancel and leaves freely once saved', async () => {
    const { page, core } = await open();
    const key = page.getByLabel('Anthropic API key');
    await key.fill('sk-ant-typed-0001');
    await openScreen(page, 'Dashboard');
    await answerDiscard(page, 'Cancel');
    await expect.poll(() => key.inputValue()).toBe('sk-ant-typed-0001');
    expect(((await ok(core, 'get_settings')) as Record<string, string>).anthropic_api_key).toBe(
      undefined,
    );

    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByRole('button', { name: '✓ Saved' }).waitFor();
    await openScreen(page, 'Dashboard');
    await page.getByRole('heading', { name: 'Dashboard', level: 1 }).waitFor();
    await expect.poll(() => page.locator('.dialog').count()).toBe(0);
  });

  it('shows why a save failed and keeps the button at Save', async () => {
    const { page, core, settled } = await open({ quality_threshold: '75' });
    await settled();
    // Another program holds the database for writing: the core waits, then gives up.
    const holder = spawn('sqlite3', [join(core.dataDir, 'quillory.db')], {
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    const held = new Promise<void>((done) =>
      holder.stdout.on('data', (d: Buffer) => d.toString().includes('held') && done()),
    );
    holder.stdin.write("BEGIN EXCLUSIVE;\nSELECT 'held';\n");
    try {
      await held;
      await page.getByLabel('Quality threshold (0-100)').fill('80');
      await page.getByRole('button', { name: 'Save', exact: true }).click();
      const failure = page.locator('.page .notice-error');
      await failure.waitFor({ timeout: 60_000 });
      await expect.poll(() => failure.textContent()).toMatch(/^✗ .*database is locked/);
      await expect
        .poll(() => page.getByRole('button', { name: 'Save', exact: true }).count())
        .toBe(1);
    } finally {
      const ended = new Promise((done) => holder.once('exit', done));
      holder.stdin.end('ROLLBACK;\n');
      await ended;
    }
    expect(((await ok(core, 'get_settings')) as Record<string, string>).quality_threshold).toBe(
      '75',
    );
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByRole('button', { name: '✓ Saved' }).waitFor();
    await expect.poll(() => page.locator('.page .notice-error').count()).toBe(0);
  });

  it.each(LANGS)('speaks %s', async (lang) => {
    const { page } = await open();
    await setLang(page, lang);
    await page.reload();
    await openScreen(page, text(lang, 'Settings'));
    for (const key of [
      'Text provider',
      'Claude model',
      'Image model',
      'How much should the AI decide?',
    ])
      await page.getByText(text(lang, key), { exact: true }).first().waitFor();
    await shot(page, `settings-${lang}`);
    // The click waits until the form takes input, that is until the stored values are in.
    await page
      .getByRole('radio', { name: new RegExp(text(lang, 'Autopilot')) })
      .click({ timeout: SLOW.timeout });
    await page.getByLabel(text(lang, 'Automatic rewrites per article (0-3)')).waitFor();
    await shot(page, `settings-autopilot-${lang}`);
  });
});
