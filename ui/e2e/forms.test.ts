import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sidebarItems } from '../src/frame/sidebarItems';
import { LANGS, answerDiscard, ok, openScreen, text, visit, type Lang } from './screens';
import {
  addBriefs,
  answered,
  chromiumForFile,
  startWriter,
  writeBrief,
  type Writer,
} from './support';

const QUESTION = 'You have unsaved changes. Leave without saving?';

const prose = Array.from({ length: 60 }, (_, i) => `Tents keep campers dry on trail ${i}.`);
const ARTICLE = {
  title: 'Best tents',
  content: `<h2>Intro</h2><p>First words of the guide. ${prose.join(' ')}</p>`,
  meta_title: 'Best tents guide',
  meta_description: 'All about tents.',
  excerpt: '',
  faq_items: [],
};

// One program for the file: the site Alpha with a written article, a brief still queued and
// a topic with a content suggestion. Each test has a page of its own.
describe('every form, served', () => {
  const chromium = chromiumForFile();
  let writer: Writer;
  let topicId: number;

  beforeAll(async () => {
    writer = await startWriter({ provider: 'anthropic', article: ARTICLE });
    const { core, siteId } = writer;
    const briefs = await addBriefs(core, siteId, 'tent | Best tents\nstove | Camping stoves');
    await writeBrief(core, briefs['Best tents']);
    topicId = (await ok(core, 'save_topic', {
      topic: { site_id: siteId, name: 'Camping', status: 'suggesting' },
    })) as number;
    await ok(core, 'topic_save_suggestions', {
      id: topicId,
      suggestions: [{ id: 's1', title: 'Tent guide', focus_keyword: 'tent', status: 'pending' }],
    });
  });

  afterAll(async () => {
    await writer?.stop();
  });

  // Commands the page has asked and not had answered yet.
  const inFlight = new WeakMap<Page, Set<unknown>>();

  async function open(label: string, lang: Lang = 'en'): Promise<Page> {
    const { page } = await chromium.open();
    const asked = new Set<unknown>();
    inFlight.set(page, asked);
    page.on('request', (r) => r.url().includes('/invoke/') && asked.add(r));
    page.on('requestfinished', (r) => asked.delete(r));
    page.on('requestfailed', (r) => asked.delete(r));
    await visit(page, writer.core, label, lang);
    return page;
  }

  const noQuestion = (page: Page) => expect.poll(() => page.locator('.dialog').count()).toBe(0);
  const leave = async (page: Page, to = 'Dashboard') => {
    await openScreen(page, to);
    await page.locator('main h1', { hasText: to }).waitFor();
    await noQuestion(page);
  };
  const openArticle = async (page: Page) => {
    await page.getByRole('button', { name: 'Open' }).click();
    await page.getByLabel('Title', { exact: true }).waitFor();
  };
  const closeWindow = async (page: Page) => {
    await page.locator('.modal').getByRole('button', { name: 'Close' }).click();
    await page.locator('.modal').waitFor({ state: 'detached' });
    await noQuestion(page);
  };

  // The fields once the screen's loads are in: the same ones on three looks in a row.
  async function settled(page: Page) {
    await page.locator('main h1').first().waitFor();
    await page.locator('.load-waiting').first().waitFor({ state: 'detached' });
    // A form folded away ("…or paste text") is one click from typing: unfold them all.
    await page.evaluate(() => {
      for (const d of document.querySelectorAll('details')) d.open = true;
    });
    let last = '';
    let same = 0;
    for (const end = Date.now() + 20_000; same < 3 && Date.now() < end;) {
      const now = JSON.stringify(await fieldsShown(page));
      same = now === last ? same + 1 : 0;
      last = now;
      await page.waitForTimeout(200);
    }
    return fieldsShown(page);
  }

  // The window or view a screen opens with a form of its own, from the screen's first view.
  const windows: [string, string, (page: Page) => Promise<void>][] = [
    ['the site window', 'Sites', (p) => p.getByRole('button', { name: 'Edit' }).first().click()],
    [
      'the new topic window',
      'Topics',
      (p) => p.getByRole('button', { name: '+ New topic' }).click(),
    ],
    [
      'the template window',
      'Article templates',
      (p) => p.getByRole('button', { name: '+ New template' }).click(),
    ],
    [
      'the brief window',
      'Content queue',
      (p) => p.getByRole('button', { name: 'Camping stoves' }).first().click(),
    ],
    [
      'the keyword form',
      'Content queue',
      (p) => p.getByRole('button', { name: '+ Add keywords' }).click(),
    ],
    [
      'a new research',
      'Keyword research',
      (p) => p.getByRole('button', { name: '+ New research' }).first().click(),
    ],
    [
      'a new product page',
      'Product pages',
      (p) => p.getByRole('button', { name: '+ New product page' }).first().click(),
    ],
    ['the article editor', 'Articles', (p) => p.getByRole('button', { name: 'Open' }).click()],
    [
      'the options of a step',
      'Pipeline',
      (p) => p.locator('.step-card').first().getByRole('button', { name: 'Options' }).click(),
    ],
  ];

  // Every text field the user can type in, marked to be found again: in the window when one
  // is open, else on the screen.
  const fieldsShown = (page: Page) =>
    page.evaluate(() => {
      const wordless = ['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio'];
      const scope = document.querySelector('.modal') ?? document.querySelector('main')!;
      const found = [
        ...scope.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>('input, textarea'),
      ].filter(
        (f) =>
          !wordless.includes(f.type) &&
          !['range', 'reset', 'search', 'submit'].includes(f.type) &&
          !f.matches(':disabled') &&
          !f.readOnly &&
          f.checkVisibility() &&
          // Inputs a widget keeps for forms of the page's own (a date picker's) take no typing.
          f.tabIndex >= 0 &&
          !f.closest('[aria-hidden="true"]') &&
          f.getClientRects().length > 0,
      );
      return found.map((f, i) => {
        f.dataset.probe = String(i);
        const name = f.getAttribute('aria-label') ?? f.closest('label')?.textContent ?? f.name;
        return { i, name: `${name} (${f.type})`, value: f.value, type: f.type };
      });
    });

  // The page would ask before it is closed or reloaded (the same question as leaving).
  const asksOnUnload = (page: Page) =>
    page.evaluate(() => {
      const e = new Event('beforeunload', { cancelable: true });
      window.dispatchEvent(e);
      return e.defaultPrevented;
    });

  const changed = (f: { value: string; type: string }) =>
    f.type === 'number' ? String(Number(f.value || '0') + 1) : `${f.value}x`;

  it.each([
    ...sidebarItems.map((s): [string, string, null] => [s.label, s.label, null]),
    ...windows,
  ])(
    '%s asks before what is typed in any of its fields is left, and not once it is put back',
    async (_place, label, opening) => {
      const page = await open(label);
      if (opening) {
        await settled(page);
        await opening(page);
      }
      const fields = await settled(page);
      const inWindow = (await page.locator('.modal').count()) > 0;
      if (opening) expect(fields.length).toBeGreaterThan(0);
      const elsewhere = label === 'Dashboard' ? 'Sites' : 'Dashboard';
      const unasked: string[] = [];
      for (const f of fields) {
        const field = page.locator(`[data-probe="${f.i}"]`);
        await field.fill(changed(f), { timeout: 10_000 }).catch((e: Error) => {
          throw new Error(`${f.name}: ${e.message}`);
        });
        if (inWindow) {
          if (!(await asksOnUnload(page))) unasked.push(f.name);
        } else {
          await openScreen(page, elsewhere);
          const asked = await page
            .locator('.dialog')
            .getByText(QUESTION)
            .waitFor({ timeout: 10_000 })
            .then(
              () => true,
              () => false,
            );
          if (!asked) {
            unasked.push(f.name);
            break;
          }
          await answerDiscard(page, 'Cancel');
        }
        await field.fill(f.value);
      }
      expect(unasked).toEqual([]);
      // Everything put back as it showed: nothing to ask.
      await expect.poll(() => asksOnUnload(page)).toBe(false);
    },
  );

  it.each(
    LANGS.flatMap((lang) =>
      (['Cancel', 'Escape', 'ArrowRight'] as const).map((how) => [lang, how] as const),
    ),
  )(
    'in %s, the pipeline question answered by %s keeps the tab and the edit and asks no more',
    async (lang, how) => {
      const page = await open('Pipeline', lang);
      const tab = (kind: string) => page.getByRole('tab', { name: text(lang, kind), exact: true });
      const name = page.locator('.step-label').first();
      await name.fill('Research first');
      if (how === 'ArrowRight') {
        await tab('Article').focus();
        await page.keyboard.press('ArrowRight');
      } else {
        await tab('Product').click();
      }
      const question = page.locator('.dialog');
      await question.getByText(text(lang, QUESTION)).waitFor();
      if (how === 'Cancel')
        await question.getByRole('button', { name: text(lang, 'Cancel'), exact: true }).click();
      else await page.keyboard.press('Escape');
      await question.waitFor({ state: 'detached' });
      // The focus is back on the tab asked for, two frames drawn since: no question came back.
      await expect
        .poll(() => page.evaluate(() => document.activeElement?.getAttribute('role')))
        .toBe('tab');
      await page.evaluate(
        () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
      );
      await noQuestion(page);
      await expect.poll(() => tab('Article').getAttribute('aria-selected')).toBe('true');
      await expect.poll(() => name.inputValue()).toBe('Research first');
      // Asked again once the user acts again; OK goes.
      await tab('Product').click();
      await answerDiscard(page, 'OK', lang);
      await expect.poll(() => tab('Product').getAttribute('aria-selected')).toBe('true');
    },
  );

  // What changes nothing unsaved asks nothing on leaving.
  const quiet: [string, string, (page: Page) => Promise<void>][] = [
    [
      'a default changed and put back',
      'Settings',
      async (p) => {
        const threshold = p.getByLabel('Quality threshold (0-100)');
        await threshold.fill('71');
        await threshold.fill('70');
        await leave(p);
      },
    ],
    [
      'an FAQ added and removed',
      'Articles',
      async (p) => {
        await openArticle(p);
        await p.getByRole('button', { name: '+ Add' }).click();
        await p.locator('.faq-item').last().getByRole('button', { name: 'Remove' }).click();
        await leave(p);
      },
    ],
    [
      'brief instructions typed and cleared',
      'Content queue',
      async (p) => {
        await p.getByRole('button', { name: 'Camping stoves' }).first().click();
        const instructions = p.locator('.modal').getByLabel('Instructions');
        await instructions.fill('Short sentences');
        await instructions.fill('');
        await closeWindow(p);
        await leave(p);
      },
    ],
    [
      'a topic suggestion approved',
      'Topics',
      async (p) => {
        await p.getByRole('button', { name: 'Open' }).first().click();
        await p.locator('.modal').getByRole('button', { name: 'approved', exact: true }).click();
        await expect
          .poll(async () => {
            const topic = (await ok(writer.core, 'get_topic', { id: topicId })) as {
              content_suggestions: { status: string }[] | string;
            };
            return JSON.stringify(topic.content_suggestions);
          })
          .toContain('approved');
        await closeWindow(p);
        await leave(p);
      },
    ],
    [
      'alt text generated',
      'Articles',
      async (p) => {
        await openArticle(p);
        await p.getByRole('button', { name: 'Generate alt text' }).click();
        await expect.poll(() => p.getByLabel('Featured image alt text').inputValue()).not.toBe('');
        await leave(p);
      },
    ],
    [
      'the screen on show chosen again',
      'Settings',
      async (p) => {
        const threshold = p.getByLabel('Quality threshold (0-100)');
        await threshold.fill('75');
        await openScreen(p, 'Settings');
        await p.locator('.page-footer').waitFor();
        await noQuestion(p);
        await expect.poll(() => threshold.inputValue()).toBe('75');
      },
    ],
  ];

  it.each(quiet)('%s asks nothing', async (_what, label, act) => {
    const page = await open(label);
    await page.locator('main h1').first().waitFor();
    await act(page);
  });

  it('a tool that changes the article keeps the fields typed and not saved', async () => {
    const page = await open('Articles');
    await openArticle(page);
    await page.getByLabel('Title', { exact: true }).fill('My own title');
    await page.getByLabel('Meta description').fill('My own description');
    await page.route('**/invoke/regenerate_images', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: '"1 image created"' }),
    );
    const reloaded = page.waitForResponse((r) => r.url().includes('/invoke/get_article'));
    await page.getByRole('button', { name: 'Create missing images' }).click();
    await reloaded;
    await page.locator('main').getByText('✓ 1 image created').waitFor();
    await expect
      .poll(() => page.getByLabel('Title', { exact: true }).inputValue())
      .toBe('My own title');
    await expect
      .poll(() => page.getByLabel('Meta description').inputValue())
      .toBe('My own description');
    await openScreen(page, 'Dashboard');
    await answerDiscard(page, 'Cancel');
  });
});

describe('forms that load, served', () => {
  const chromium = chromiumForFile();
  let writer: Writer;

  beforeAll(async () => {
    writer = await startWriter({ provider: 'anthropic', article: ARTICLE });
    const { core, siteId } = writer;
    await writeBrief(core, (await addBriefs(core, siteId, 'tent | Best tents'))['Best tents']);
  });

  afterAll(async () => {
    await writer?.stop();
  });

  const SAVES = /^(Save|Save changes)$/;
  const loads: [string, string, string, ((page: Page) => Promise<void>) | null, string][] = [
    ['Settings', 'Settings', 'get_settings', null, 'Save'],
    ['Pipeline', 'Pipeline', 'get_pipeline', null, 'Add step'],
    [
      'the article editor',
      'Articles',
      'get_article',
      (p) => p.getByRole('button', { name: 'Open' }).click(),
      'Save',
    ],
  ];

  it.each(
    loads.flatMap(([place, ...rest]) =>
      (['fails', 'hangs'] as const).map((how) => [place, how, ...rest] as const),
    ),
  )(
    '%s whose load %s says so, offers Retry and no Save, and loads on Retry',
    async (_place, how, label, cmd, opening, loadedButton) => {
      const { page } = await chromium.open();
      const release = await answered(page, cmd, how);
      await visit(page, writer.core, label);
      if (opening) await opening(page);
      if (how === 'hangs') {
        await page.getByRole('status').getByText('Loading…').waitFor();
        await expect
          .poll(() => page.getByRole('button', { name: SAVES, disabled: false }).count())
          .toBe(0);
      }
      await page
        .locator('.load-failed .notice')
        .getByText(
          how === 'fails'
            ? '✗ The stored data could not be loaded: database is locked'
            : '✗ The stored data has not arrived yet.',
        )
        .waitFor();
      await expect
        .poll(() => page.getByRole('button', { name: SAVES, disabled: false }).count())
        .toBe(0);
      await expect.poll(() => page.getByText('No steps.', { exact: false }).count()).toBe(0);
      await release();
      await page.getByRole('button', { name: 'Retry' }).click();
      await page.getByRole('button', { name: loadedButton, exact: true }).waitFor();
      await expect.poll(() => page.locator('.load-failed').count()).toBe(0);
    },
  );

  it("a failed article leaves for the list through the sidebar's Articles, without a question", async () => {
    const { page } = await chromium.open();
    await answered(page, 'get_article', 'fails');
    await visit(page, writer.core, 'Articles');
    await page.getByRole('button', { name: 'Open' }).click();
    await page.getByRole('button', { name: 'Retry' }).waitFor();
    await openScreen(page, 'Articles');
    await page.getByRole('button', { name: 'Open' }).waitFor();
    await expect.poll(() => page.locator('.dialog').count()).toBe(0);
  });
});
