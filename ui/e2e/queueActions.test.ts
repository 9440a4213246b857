import type { Page, Route } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { SLOW, answerDiscard, visit } from './screens';
import {
  addBriefs,
  chromiumForFile,
  ok,
  siteBriefs,
  startWriter,
  waitUntil,
  writeBrief,
  type Writer,
} from './support';

const ARTICLE = {
  title: 'Written',
  content: `<h2>Intro</h2><p>${'Tents keep campers dry on the trail. '.repeat(40)}</p>`,
  meta_title: 'Written guide',
  meta_description: 'All about it.',
  excerpt: '',
  faq_items: [],
};

// Holds the page's calls of `cmd` that `which` picks until the test lets them through; the
// others go to the core.
async function holdCalls(page: Page, cmd: string, which: (body: string) => boolean = () => true) {
  const held: Route[] = [];
  await page.route(`**/invoke/${cmd}`, (route) => {
    if (which(route.request().postData() ?? '')) held.push(route);
    else void route.continue();
  });
  return {
    count: () => held.length,
    // Lets the held calls through and waits for their answers.
    async release() {
      const answers = held.map((r) => page.waitForResponse((res) => res.request() === r.request()));
      for (const route of held.splice(0)) await route.continue();
      await Promise.all(answers);
    },
  };
}

const twoFrames = (page: Page) =>
  page.evaluate(
    () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
  );

// One program for the file (the site Alpha, its embeddings and articles from the model stub);
// every test adds briefs of its own, under titles no other test uses.
describe('the content queue and the library, acted on', () => {
  const chromium = chromiumForFile();
  let writer: Writer;

  beforeAll(async () => {
    writer = await startWriter({ article: ARTICLE });
  });

  afterAll(async () => {
    await writer?.stop();
  });

  const briefs = (lines: string) => addBriefs(writer.core, writer.siteId, lines);
  const queue = async () => {
    const { page } = await chromium.open();
    await visit(page, writer.core, 'Content queue');
    return page;
  };
  const row = (page: Page, title: string) => page.locator('li.queue-row', { hasText: title });

  it('shows no rows of an earlier filter while the rows of the one chosen load, nor once it answers late', async () => {
    const rows = await briefs('late one | Late pending\nlate two | Late waiting');
    await writeBrief(writer.core, rows['Late waiting']);
    const page = await queue();
    await row(page, 'Late waiting').waitFor();
    await row(page, 'Late pending').waitFor();
    const waiting = await holdCalls(page, 'list_briefs', (body) =>
      body.includes('"pending_approval"'),
    );
    const status = page.getByLabel('All statuses');
    await status.selectOption('pending_approval');
    await expect.poll(waiting.count).toBe(1);
    await page.locator('main .load-waiting').waitFor();
    await expect.poll(() => row(page, 'Late pending').count()).toBe(0);
    // Another choice answers first; the earlier one's answer comes after it.
    await status.selectOption('pending');
    await row(page, 'Late pending').waitFor();
    await waiting.release();
    await twoFrames(page);
    await expect.poll(() => row(page, 'Late waiting').count()).toBe(0);
    await expect.poll(() => row(page, 'Late pending').count()).toBe(1);
  });

  it("reads a failed brief's step name in the language shown", async () => {
    const rows = await briefs('failing one | Failed while written');
    const failed = rows['Failed while written'];
    const reply = writer.stub.reply;
    writer.stub.reply = () => '';
    try {
      await ok(writer.core, 'generate_brief', { id: failed.id });
      await waitUntil(
        'the brief failing',
        async () => (await siteBriefs(writer.core, writer.siteId)).find((b) => b.id === failed.id)!,
        (b) => b.status === 'failed',
      );
    } finally {
      writer.stub.reply = reply;
    }
    const { page } = await chromium.open();
    await visit(page, writer.core, 'Content queue', 'nl');
    const error = row(page, 'Failed while written').locator('.bad');
    await expect.poll(() => error.textContent(), SLOW).toMatch(/^Het artikel schrijven: /);
  });

  // Typed work the screen's own actions must leave in place.
  it.each<[string, (page: Page) => Promise<void>]>([
    [
      'text typed into the paste form while the last paste is embedded stays',
      async (page) => {
        await visit(page, writer.core, 'Library');
        await page.getByText('…or paste text').click();
        // Found by place: a label's name takes in what its text box holds.
        const text = page.locator('.paste-form textarea');
        await text.fill('Tomatoes need sun, water and patience in their first season.');
        const embedding = await holdCalls(page, 'add_style_document');
        await page.getByRole('button', { name: 'Add to library' }).click();
        await expect.poll(embedding.count).toBe(1);
        await text.fill('Basil likes warmth.');
        await embedding.release();
        await page.locator('main').getByText('✓ Stored 1 passage').waitFor();
        await expect.poll(() => text.inputValue()).toBe('Basil likes warmth.');
      },
    ],
    [
      'a Type chosen alone in the add window asks on Escape and before the page is left',
      async (page) => {
        await visit(page, writer.core, 'Content queue');
        await page.getByRole('button', { name: '+ Add keywords' }).click();
        const win = page.getByRole('dialog');
        await win.getByLabel('Type').selectOption('product');
        await page.keyboard.press('Escape');
        await answerDiscard(page, 'Cancel');
        await expect.poll(() => win.getByLabel('Type').inputValue()).toBe('product');
        await expect
          .poll(() =>
            page.evaluate(() => {
              const e = new Event('beforeunload', { cancelable: true });
              window.dispatchEvent(e);
              return e.defaultPrevented;
            }),
          )
          .toBe(true);
      },
    ],
  ])('%s', async (_what, steps) => {
    const { page } = await chromium.open();
    await steps(page);
  });

  // Where the keyboard goes when what it was on goes: [what, briefs added, the act, the row
  // title whose button must hold the focus after].
  it.each<[string, string, (page: Page) => Promise<void>, RegExp]>([
    [
      'after "Write now" the focus is on its row',
      'focus one | Focus written',
      async (page) => {
        const write = row(page, 'Focus written').getByRole('button', { name: 'Write now' });
        await write.focus();
        await page.keyboard.press('Enter');
        await write.waitFor({ state: 'detached', ...SLOW });
      },
      /^title:Focus written$/,
    ],
    [
      'after a brief is deleted the focus is on a row left',
      'focus two | Focus deleted\nfocus three | Focus kept',
      async (page) => {
        const remove = row(page, 'Focus deleted').getByRole('button', {
          name: 'Delete Focus deleted',
        });
        await remove.focus();
        await page.keyboard.press('Enter');
        await row(page, 'Focus deleted').waitFor({ state: 'detached' });
      },
      /^title:(?!Focus deleted$)/,
    ],
    [
      'after the brief window is closed the focus is on the title that opened it',
      'focus four | Focus opened',
      async (page) => {
        const title = row(page, 'Focus opened').getByRole('button', {
          name: 'Focus opened',
          exact: true,
        });
        await title.focus();
        await page.keyboard.press('Enter');
        await page.getByRole('dialog').getByText('Pipeline log').first().waitFor();
        await page.keyboard.press('Escape');
        await page.getByRole('dialog').waitFor({ state: 'detached' });
      },
      /^title:Focus opened$/,
    ],
  ])('%s', async (_what, lines, act, expected) => {
    await briefs(lines);
    const page = await queue();
    for (const title of lines.split('\n').map((l) => l.split('|')[1].trim()))
      await row(page, title).waitFor();
    await act(page);
    await expect
      .poll(() =>
        page.evaluate(() => {
          const at = document.activeElement;
          return at?.closest('li.queue-row') && at.matches('.queue-title')
            ? `title:${at.textContent}`
            : `tag:${at?.tagName}`;
        }),
      )
      .toMatch(expected);
  });
});
