import { describe, expect, it } from 'vitest';
import { LANGS, addSite, holdCalls, ok, openScreen, reopen, setLang, shot, text } from './screens';
import {
  addBriefs,
  chromiumForFile,
  forThisTest,
  siteBriefs,
  startWriter,
  watchTimers,
  writeBrief,
} from './support';

const prose = (n: number) =>
  Array.from({ length: n }, (_, i) => `Tents keep campers dry on trail ${i}.`).join(' ');

const ARTICLE = {
  title: 'Best tents',
  content: `<h2>Intro</h2><p>${prose(60)}</p>`,
  meta_title: 'Best tents guide',
  meta_description: 'All about tents.',
  excerpt: '',
  faq_items: [{ question: 'Q?', answer: 'A.' }],
};

describe('the content queue, served', () => {
  const chromium = chromiumForFile();

  // A program of its own for each test: its site Alpha (none with `site: false`), the briefs
  // of `lines`, those of `written` written and waiting for approval, and the queue shown. With
  // `clock`, the page runs on a paused clock that the test drives.
  async function open(
    options: { site?: boolean; lines?: string; written?: string[]; clock?: boolean } = {},
  ) {
    const { core, stub, siteId } = forThisTest(
      await startWriter({ article: ARTICLE, site: options.site === false ? null : undefined }),
    );
    if (options.lines) {
      const rows = await addBriefs(core, siteId, options.lines);
      for (const title of options.written ?? []) await writeBrief(core, rows[title]);
    }
    const browser = await chromium.open();
    const { page } = browser;
    // The command calls the page made, by command name.
    const calls: string[] = [];
    page.on('request', (r) => {
      const m = /\/invoke\/([a-z_]+)/.exec(r.url());
      if (m) calls.push(m[1]);
    });
    let armed = async (_ms: number) => 0;
    if (options.clock) {
      await page.clock.install();
      armed = await watchTimers(page);
    }
    await page.goto(core.url);
    await openScreen(page, 'Content queue');
    const briefs = () => siteBriefs(core, siteId);
    return {
      core,
      stub,
      siteId,
      browser,
      page,
      armed,
      briefs,
      byTitle: async (title: string) => (await briefs()).find((b) => b.title === title)!,
      row: (title: string) => page.locator('li.queue-row', { hasText: title }),
      notice: () => page.locator('.page > .notice'),
      count: (cmd: string) => calls.filter((c) => c === cmd).length,
    };
  }

  const BOTH = 'tent | Best tents\ntarp';

  it('refuses to add lines while no site is connected', async () => {
    const { page } = await open({ site: false });
    await page.getByRole('button', { name: '+ Add keywords' }).click();
    const win = page.getByRole('dialog');
    const add = win.getByRole('button', { name: 'Add to queue' });
    await win.locator('textarea').fill('  \n ');
    await expect.poll(() => add.isDisabled()).toBe(true);
    await win.locator('textarea').fill('tent');
    await add.click();
    await win.getByText('✗ Connect a site first.').waitFor();
    await win.getByRole('button', { name: 'Cancel' }).click();
    await win.waitFor({ state: 'detached' });
  });

  it('adds to the first site when the window was opened before the site list arrived', async () => {
    const { page, core, siteId, row } = await open();
    const sites = await holdCalls(page, 'list_sites');
    await reopen(page, 'Content queue');
    await sites.arrived(1);
    await page.getByRole('button', { name: '+ Add keywords' }).click();
    const win = page.getByRole('dialog');
    const add = win.getByRole('button', { name: 'Add to queue' });
    // The user types and presses as soon as the window takes it.
    const pressed = win
      .locator('textarea')
      .fill('stakes | Tent stakes')
      .then(() => add.click());
    await Promise.race([pressed, win.getByText('Loading…').waitFor()]);
    for (let i = 0; i < sites.sent().length; i++) await sites.answer(i, 'core');
    await pressed;
    await win.waitFor({ state: 'detached' });
    await row('Tent stakes').waitFor();
    expect((await siteBriefs(core, siteId)).map((b) => b.title)).toContain('Tent stakes');
  });

  it('focuses the first field when it appears after the window opened', async () => {
    const { page } = await open();
    const sites = await holdCalls(page, 'list_sites');
    await reopen(page, 'Content queue');
    await sites.arrived(1);
    await page.getByRole('button', { name: '+ Add keywords' }).click();
    const win = page.getByRole('dialog');
    await win.getByText('Loading…').waitFor();
    for (let i = 0; i < sites.sent().length; i++) await sites.answer(i, 'core');
    const site = win.getByLabel('Site');
    await expect.poll(() => site.evaluate((el) => el === document.activeElement)).toBe(true);
  });

  it('turns the typed lines into briefs', async () => {
    const { page, core, row } = await open({ site: false });
    const siteId = await addSite(core, 'Alpha');
    // Saving a site tells no screen: the queue loads its sites when shown.
    await reopen(page, 'Content queue');
    await page.getByRole('button', { name: '+ Add keywords' }).click();
    const win = page.getByRole('dialog');
    await expect.poll(() => win.getByLabel('Site').inputValue()).toBe(String(siteId));
    await win.locator('textarea').fill('  tent |  Best tents \n\n  tarp  \n');
    await shot(page, 'queue-add-en');
    await win.getByRole('button', { name: 'Add to queue' }).click();
    await win.waitFor({ state: 'detached' });
    await row('Best tents').waitFor();
    const rows = await siteBriefs(core, siteId);
    expect(rows.map((b) => [b.focus_keyword, b.title]).sort()).toEqual([
      ['tarp', 'tarp'],
      ['tent', 'Best tents'],
    ]);
    expect(rows.every((b) => b.status === 'pending')).toBe(true);
  });

  it('writes a brief now, polls while it runs and ends in pending approval', async () => {
    const { page, core, stub, row, byTitle, count, armed } = await open({
      lines: BOTH,
      clock: true,
    });
    // The page's clock runs until paused at a moment still ahead of it: on a slow machine the
    // moment read may have passed before the pause arrives, so aim again.
    for (;;) {
      const ahead = await page.evaluate(() => Date.now() + 1000);
      const paused = await page.clock.pauseAt(ahead).then(
        () => true,
        (e: Error) => {
          if (!/to the past/.test(e.message)) throw e;
          return false;
        },
      );
      if (paused) break;
    }
    const release = stub.hold();
    await row('Best tents').getByRole('button', { name: 'Write now' }).click();
    const progress = row('Best tents').locator('.progress-compact');
    // The first look may come before the step has begun; once it runs, the next look shows it.
    const tent = await byTitle('Best tents');
    await expect
      .poll(
        async () =>
          ((await ok(core, 'brief_progress', { id: tent.id })) as { steps: { status: string }[] })
            .steps[0]?.status,
      )
      .toBe('running');
    // A poll arms its next look once its last answer is in: the clock runs on after that.
    const poll = async (ms: number) => {
      await expect.poll(() => armed(ms)).toBeGreaterThan(0);
      await page.clock.runFor(ms);
    };
    await poll(1500);
    await progress.getByText('0/1 ▶ Write the article').waitFor();
    await shot(page, 'queue-writing-en');

    // The list asks again every 3 seconds, the progress every 1.5 seconds.
    for (const [cmd, ms] of [
      ['brief_progress', 1500],
      ['brief_progress', 1500],
      ['list_briefs', 3000],
    ] as const) {
      const before = count(cmd);
      await poll(ms);
      await expect.poll(() => count(cmd)).toBeGreaterThan(before);
    }

    release();
    await expect.poll(async () => (await byTitle('Best tents')).status).toBe('pending_approval');
    await page.clock.runFor(3000);
    await row('Best tents').getByRole('button', { name: 'Approve' }).waitFor();
    await expect.poll(async () => progress.count()).toBe(0);

    // Nothing is running any more: the list stops asking.
    await expect.poll(() => armed(3000)).toBe(0);
    await page.clock.runFor(1000);
    const after = count('list_briefs');
    await page.clock.runFor(9000);
    expect(count('list_briefs')).toBe(after);
  });

  it('approves, leaves a cancelled rewrite unsent, rejects, retries and resends', async () => {
    const { page, core, row, byTitle, count, notice } = await open({
      lines: BOTH,
      written: ['Best tents'],
    });
    await row('Best tents').getByRole('button', { name: 'Approve' }).click();
    await notice().getByText('✓ Approved').waitFor();
    await expect.poll(async () => (await byTitle('Best tents')).status).toBe('approved');

    const tarp = await byTitle('tarp');
    await ok(core, 'generate_brief', { id: tarp.id });
    await expect.poll(async () => (await byTitle('tarp')).status).toBe('pending_approval');
    await row('tarp').getByRole('button', { name: 'Rewrite' }).click();
    const ask = page.getByRole('alertdialog');
    await ask.getByText('What should be improved?').waitFor();
    await ask.getByRole('button', { name: 'Cancel' }).click();
    await ask.waitFor({ state: 'detached' });
    expect(count('reject_brief')).toBe(0);
    expect((await byTitle('tarp')).status).toBe('pending_approval');

    await row('tarp').getByRole('button', { name: 'Reject' }).click();
    await notice().getByText('✓ Rejected').waitFor();
    await row('tarp').getByRole('button', { name: 'Retry' }).click();
    await notice().getByText('✓ Queued again').waitFor();
    await expect.poll(async () => (await byTitle('tarp')).status).toBe('pending');

    await row('tarp').getByRole('checkbox').check();
    await row('Best tents').getByRole('checkbox').check();
    await page.getByRole('button', { name: 'Resend 2' }).click();
    await notice().getByText('✓ Queued for writing again').waitFor();
    await expect.poll(async () => (await byTitle('Best tents')).status).toBe('pending');
    await expect.poll(() => page.getByRole('button', { name: /^Resend/ }).count()).toBe(0);
  });

  it('keeps typed keywords, saves them trimmed and assigns a template at once', async () => {
    const { page, core, siteId, row, byTitle, notice } = await open({ lines: BOTH });
    await ok(core, 'save_template', {
      template: {
        name: 'Buying guide',
        site_id: siteId,
        description: '',
        instructions: 'Compare prices.',
        word_count: null,
        match_intents: ['comparison'],
        fields: [{ key: 'budget', label: 'Budget' }],
      },
    });
    const tarp = await byTitle('tarp');
    await row('tarp').getByRole('button', { name: 'tarp', exact: true }).click();
    const win = page.getByRole('dialog');
    const before = await ok(core, 'template_for_brief', { briefId: tarp.id });
    await win
      .getByText(
        before === null
          ? 'No template matches — the writer uses its standard structure.'
          : 'Matched automatically by search intent',
      )
      .waitFor();
    const keywords = win.getByLabel('Secondary keywords (comma separated)');
    await keywords.pressSequentially('rain fly,ground sheet, ');
    await expect.poll(() => keywords.inputValue()).toBe('rain fly,ground sheet, ');

    await win.getByLabel('Article template').selectOption({ label: 'Buying guide (Alpha)' });
    await win.getByText('Chosen for this article').waitFor();
    const stored = (await ok(core, 'get_brief', { id: tarp.id })) as {
      brief: { template_id: number | null; secondary_keywords: string };
    };
    expect(stored.brief.template_id).not.toBeNull();
    await win.getByLabel('Budget').fill('under 100');
    await win.getByLabel('Instructions').fill('Mention weight.');
    await shot(page, 'queue-brief-en');
    await win.getByRole('button', { name: 'Save' }).click();
    await win.waitFor({ state: 'detached' });
    await notice().getByText('✓ Saved').waitFor();
    const saved = (await ok(core, 'get_brief', { id: tarp.id })) as {
      brief: { secondary_keywords: string; brief_content: string };
    };
    expect(JSON.parse(saved.brief.secondary_keywords)).toEqual(['rain fly', 'ground sheet']);
    const content = JSON.parse(saved.brief.brief_content);
    expect(content.instructions).toBe('Mention weight.');
    expect(content.template_data).toEqual({ budget: 'under 100' });
  });

  it('shows the queue, the add window and the brief window in three languages', async () => {
    const { page, browser, row } = await open({ lines: BOTH });
    for (const lang of LANGS) {
      await setLang(page, lang);
      await page.reload();
      await openScreen(page, text(lang, 'Content queue'));
      await row('Best tents').waitFor();
      await page.getByRole('heading', { name: text(lang, 'Content queue') }).waitFor();
      await row('Best tents')
        .getByRole('button', { name: text(lang, 'Write now') })
        .waitFor();
      await shot(page, `queue-${lang}`);
      await page.getByRole('button', { name: text(lang, '+ Add keywords') }).click();
      await page.getByRole('dialog').getByText(text(lang, 'Add to queue')).waitFor();
      await shot(page, `queue-add-${lang}`);
      await page.keyboard.press('Escape');
      await row('tarp').getByRole('button', { name: 'tarp', exact: true }).click();
      await page.getByRole('dialog').getByText(text(lang, 'Pipeline log')).waitFor();
      await shot(page, `queue-brief-${lang}`);
      await page.keyboard.press('Escape');
      await page.getByRole('dialog').waitFor({ state: 'detached' });
    }
    await setLang(page, 'en');
    await page.reload();
    await openScreen(page, 'Content queue');
    expect(browser.errors).toEqual([]);
  });

  it('says when the core rejected a rewrite instead of starting it', async () => {
    const { page, core, row, byTitle, notice } = await open({ lines: BOTH });
    const tent = await byTitle('Best tents');
    const waiting = () =>
      expect
        .poll(async () => (await byTitle('Best tents')).status, { timeout: 60_000 })
        .toBe('pending_approval');
    const rewrite = async (feedback: string) => {
      await row('Best tents').getByRole('button', { name: 'Rewrite' }).click();
      const ask = page.getByRole('alertdialog');
      await ask.getByRole('textbox').fill(feedback);
      await ask.getByRole('button', { name: 'OK' }).click();
    };
    await ok(core, 'generate_brief', { id: tent.id });
    await waiting();
    await row('Best tents').getByRole('button', { name: 'Rewrite' }).waitFor();
    await rewrite('Warmer tone.');
    await notice().getByText('✓ Rewriting…').waitFor();
    // The other two of its three rewrites.
    for (let i = 0; i < 2; i++) {
      await waiting();
      await ok(core, 'reject_brief', { id: tent.id, action: 'rewrite', feedback: 'More.' });
    }
    await waiting();
    await row('Best tents').getByRole('button', { name: 'Rewrite' }).waitFor();
    await rewrite('Shorter.');
    // The row's failure names the brief before the core's words.
    await row('Best tents')
      .getByText(/^✗ (.+: )?No rewrites left: the brief was rejected$/)
      .waitFor();
    expect((await byTitle('Best tents')).status).toBe('rejected');
    await row('Best tents').getByRole('button', { name: 'Retry' }).waitFor();
  }, 240_000);
});
