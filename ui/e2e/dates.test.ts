import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startModelStub, type ModelStub } from './modelStub';
import { LANGS, ok, openScreen, setLang, shot, text, type Lang } from './screens';
import { openBrowser, startCore, type Browser, type Core } from './support';

const ARTICLE = {
  title: 'Best tents',
  content: `<h2>Intro</h2><p>${Array.from({ length: 60 }, (_, i) => `Tents keep campers dry on trail ${i}.`).join(' ')}</p>`,
  meta_title: 'Best tents guide',
  meta_description: 'All about tents.',
  excerpt: '',
  faq_items: [],
};

const DAY_LOCALES: Record<Lang, string> = { en: 'en-GB', nl: 'nl-NL', es: 'es-ES' };

// A store time without a zone is UTC.
const instant = (stored: string) =>
  new Date(/[zZ]|[+-]\d\d:?\d\d$/.test(stored) ? stored : `${stored.replace(' ', 'T')}Z`);

// One planned date, seen by the queue, the agenda and the article editor in each language.
describe('one date form on every screen, served', () => {
  let core: Core;
  let browser: Browser;
  let stub: ModelStub;
  let scheduled: string;

  beforeAll(async () => {
    stub = await startModelStub();
    stub.reply = () => JSON.stringify(ARTICLE);
    core = await startCore();
    await ok(core, 'save_settings', {
      values: {
        text_provider: 'openai',
        openai_api_key: 'sk-dates-1',
        openai_base_url: stub.base,
        review_mode: 'draft',
      },
    });
    const siteId = (await ok(core, 'save_site', {
      site: { name: 'Alpha', domain: 'alpha.test', language: 'en' },
    })) as number;
    await ok(core, 'save_pipeline', {
      kind: 'article',
      siteId,
      steps: [{ id: 'write', type: 'write', label: 'Write the article', enabled: true }],
    });
    await ok(core, 'add_briefs', {
      siteId,
      lines: 'tent | Best tents',
      articleType: 'general',
      contentIntent: 'informational',
      schedule: true,
      templateId: null,
    });
    const [brief] = (await ok(core, 'list_briefs', {})) as {
      id: number;
      scheduled_at: string | null;
    }[];
    if (!brief.scheduled_at) throw new Error('the brief was not scheduled');
    scheduled = brief.scheduled_at;
    await ok(core, 'generate_brief', { id: brief.id });
    // Outside a test there is no expect.poll: ask until the job has ended.
    let status = { status: 'writing', error: null as string | null };
    for (
      let i = 0;
      i < 20_000 && ['pending', 'writing', 'quality_check'].includes(status.status);
      i++
    )
      [status] = (await ok(core, 'list_briefs', {})) as (typeof status)[];
    const articles = (await ok(core, 'list_articles')) as { id: number }[];
    if (articles.length === 0)
      throw new Error(`the article was not written: ${JSON.stringify(status)}`);
    // The article is published when its brief is planned.
    const article = (await ok(core, 'get_article', { id: articles[0].id })) as Record<
      string,
      unknown
    >;
    await ok(core, 'update_article', {
      article: { ...article, publish_at: instant(scheduled).toISOString() },
    });
    browser = await openBrowser();
    await browser.page.goto(core.url);
  });

  afterAll(async () => {
    await browser?.close();
    await core?.stop();
    await stub?.close();
  });

  it('writes the planned date alike in the queue and the editor, and heads its day in the agenda', async () => {
    const { page } = browser;
    // The date and time as the page writes them, in the page's own time zone.
    const expected = await page.evaluate((iso) => {
      const at = new Date(iso);
      const two = (n: number) => String(n).padStart(2, '0');
      return {
        written: new Intl.DateTimeFormat('nl-NL', {
          dateStyle: 'medium',
          timeStyle: 'short',
        }).format(at),
        segments: [
          ['day', two(at.getDate())],
          ['month', two(at.getMonth() + 1)],
          ['year', String(at.getFullYear())],
          ['hour', two(at.getHours())],
          ['minute', two(at.getMinutes())],
        ],
      };
    }, instant(scheduled).toISOString());
    const day = scheduled.slice(0, 10);

    for (const lang of LANGS) {
      await setLang(page, lang);
      await page.reload();

      await openScreen(page, text(lang, 'Content queue'));
      const row = page.locator('li.queue-row', { hasText: 'Best tents' });
      await expect
        .poll(async () => (await row.textContent()) ?? '', { timeout: 20_000 })
        .toContain(`${text(lang, 'publish')} ${expected.written}`);

      await openScreen(page, text(lang, 'Content agenda'));
      const group = page.locator(`section[data-day="${day}"]`);
      await group.getByText('Best tents').waitFor();
      const heading = new Intl.DateTimeFormat(DAY_LOCALES[lang], {
        weekday: 'long',
        day: 'numeric',
        month: 'long',
        timeZone: 'UTC',
      }).format(new Date(`${day}T12:00:00Z`));
      expect(await group.locator('h2').textContent()).toBe(heading);

      await openScreen(page, text(lang, 'Articles'));
      await page.getByRole('button', { name: text(lang, 'Open'), exact: true }).click();
      const field = page.getByRole('group', { name: text(lang, 'Publish date (empty = now)') });
      await field.waitFor();
      const segments = await field
        .locator('[data-type]:not([data-type="literal"])')
        .evaluateAll((all) => all.map((s) => [s.getAttribute('data-type'), s.textContent]));
      expect(segments).toEqual(expected.segments);
      await shot(page, `publish-date-${lang}`);
    }
    await setLang(page, 'en');
  });

  it('picks a day from a calendar in the interface language', async () => {
    const { page } = browser;
    await setLang(page, 'es');
    await page.reload();
    await openScreen(page, text('es', 'Articles'));
    await page.getByRole('button', { name: text('es', 'Open'), exact: true }).click();
    const field = page.getByRole('group', { name: text('es', 'Publish date (empty = now)') });
    await field.getByRole('button').click();
    const calendar = page.getByRole('dialog').getByRole('grid');
    await calendar.waitFor();
    // The calendar names its month in Spanish.
    const month = new Intl.DateTimeFormat('es-ES', { month: 'long' }).format(instant(scheduled));
    expect((await calendar.getAttribute('aria-label'))?.toLowerCase()).toContain(month);
    await page.keyboard.press('Escape');
    await setLang(page, 'en');
  });
});
