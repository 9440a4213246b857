import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { LANGS, ok, openScreen, setLang, shot, text, type Lang } from './screens';
import { addBriefs, chromiumForFile, startWriter, writeBrief, type Writer } from './support';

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
  const chromium = chromiumForFile();
  // No test changes the data: they share one program.
  let writer: Writer;
  let scheduled: string;

  beforeAll(async () => {
    writer = await startWriter({ article: ARTICLE });
    const { core, siteId } = writer;
    const { 'Best tents': planned } = await addBriefs(core, siteId, 'tent | Best tents', {
      schedule: true,
    });
    if (!planned.scheduled_at) throw new Error('the brief was not scheduled');
    scheduled = planned.scheduled_at;
    const written = await writeBrief(core, planned);
    // The article is published when its brief is planned.
    const article = (await ok(core, 'get_article', { id: written.article_id })) as Record<
      string,
      unknown
    >;
    await ok(core, 'update_article', {
      article: { ...article, publish_at: instant(scheduled).toISOString() },
    });
  });

  afterAll(async () => {
    await writer?.stop();
  });

  const open = async () => {
    const browser = await chromium.open();
    await browser.page.goto(writer.core.url);
    return browser;
  };

  it('writes the planned date alike in the queue and the editor, and heads its day in the agenda', async () => {
    const { page } = await open();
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
        .poll(async () => (await row.textContent()) ?? '')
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
      await expect.poll(() => group.locator('h2').textContent()).toBe(heading);

      await openScreen(page, text(lang, 'Articles'));
      await page.getByRole('button', { name: text(lang, 'Open'), exact: true }).click();
      const field = page.getByRole('group', { name: text(lang, 'Publish date (empty = now)') });
      await field.waitFor();
      await expect
        .poll(() =>
          field
            .locator('[data-type]:not([data-type="literal"])')
            .evaluateAll((all) => all.map((s) => [s.getAttribute('data-type'), s.textContent])),
        )
        .toEqual(expected.segments);
      await shot(page, `publish-date-${lang}`);
    }
  });

  it('picks a day from a calendar in the interface language', async () => {
    const { page } = await open();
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
    await expect
      .poll(async () => (await calendar.getAttribute('aria-label'))?.toLowerCase())
      .toContain(month);
  });
});
