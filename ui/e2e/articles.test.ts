import { execFileSync } from 'node:child_process';
import { createServer, type IncomingMessage } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startModelStub, type ModelStub } from './modelStub';
import { LANGS, ok, openScreen, setLang, shot, text } from './screens';
import { openBrowser, startCore, type Browser, type Core } from './support';

const prose = (n: number) =>
  Array.from({ length: n }, (_, i) => `Tents keep campers dry on trail ${i}.`).join(' ');

const ARTICLE = {
  title: 'Best tents',
  content: `<h2>Intro</h2><p>First words of the guide. ${prose(60)}</p>`,
  meta_title: 'Best tents guide',
  meta_description: 'All about tents.',
  excerpt: '',
  faq_items: [{ question: 'Q?', answer: 'A.' }],
};

// What a payload in stored article HTML would do if it ran: each sets a flag of its own.
const UNSAFE =
  '<p>Kept text</p><img src="x" onerror="window.__pwned=1">' +
  '<script>window.__pwned=2</script>' +
  '<a href="javascript:window.__pwned=3">bad link</a>' +
  '<iframe src="javascript:parent.__pwned=4"></iframe>';

interface WordPressStub {
  base: string;
  received: { path: string; auth: string | undefined; body: Record<string, unknown> }[];
  close(): Promise<void>;
}

// The WordPress plug-in's receiving route on loopback: it records each article and answers
// with a post id, as the plug-in does.
async function startWordPress(): Promise<WordPressStub> {
  const read = (req: IncomingMessage) =>
    new Promise<string>((done) => {
      let text = '';
      req.on('data', (c) => (text += c));
      req.on('end', () => done(text));
    });
  const server = createServer(async (req, res) => {
    const body = JSON.parse((await read(req)) || '{}');
    wp.received.push({ path: req.url ?? '', auth: req.headers.authorization, body });
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ success: true, post_id: 42, url: 'https://alpha.test/best-tents/' }));
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const wp: WordPressStub = {
    base: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    received: [],
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
  return wp;
}

describe('the articles screen, served', () => {
  let core: Core;
  let browser: Browser;
  let stub: ModelStub;
  let wp: WordPressStub;
  let articleId: number;

  beforeAll(async () => {
    stub = await startModelStub();
    stub.reply = () => JSON.stringify(ARTICLE);
    wp = await startWordPress();
    core = await startCore();
    await ok(core, 'save_settings', {
      values: {
        text_provider: 'anthropic',
        anthropic_api_key: 'ak-articles-1',
        anthropic_base_url: stub.base,
        review_mode: 'draft',
      },
    });
    const siteId = (await ok(core, 'save_site', {
      site: {
        name: 'Alpha',
        domain: 'alpha.test',
        language: 'en',
        webhook_url: `${wp.base}/wp-json/quillory/v1/article`,
        api_key: 'wp-secret-1',
      },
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
      schedule: false,
      templateId: null,
    });
    const [brief] = (await ok(core, 'list_briefs', {})) as { id: number }[];
    await ok(core, 'generate_brief', { id: brief.id });
    browser = await openBrowser();
    await browser.page.goto(core.url);
  });

  afterAll(async () => {
    await browser?.close();
    await core?.stop();
    await stub?.close();
    await wp?.close();
  });

  const heading = (name: string) => browser.page.getByRole('heading', { name, exact: true });
  const editor = () => browser.page.getByRole('textbox', { name: 'Article text' });
  const message = () => browser.page.locator('.article-editor > .notice');
  const stored = async () =>
    (await ok(core, 'get_article', { id: articleId })) as { publish_at: string | null };

  it('opens from the queue in the editor and goes back to the list', async () => {
    const { page } = browser;
    await expect
      .poll(async () => ((await ok(core, 'list_briefs', {})) as { status: string }[])[0].status)
      .toBe('pending_approval');
    articleId = ((await ok(core, 'list_articles')) as { id: number }[])[0].id;
    await openScreen(page, 'Content queue');
    await page
      .locator('li.queue-row', { hasText: 'Best tents' })
      .getByRole('button', { name: 'Article' })
      .click();
    await heading('Edit article').waitFor();
    await editor().getByText('First words of the guide.', { exact: false }).waitFor();
    await page.getByRole('button', { name: 'Approve', exact: true }).waitFor();
    // The other ways to publish are in the header's menu.
    await page.getByRole('button', { name: 'More actions', exact: true }).click();
    await page.getByRole('menuitem', { name: 'Approve & publish' }).waitFor();
    await page.getByRole('menuitem', { name: 'Send as draft to WordPress' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: '← Back' }).click();
    await heading('Articles').waitFor();
    await page.getByRole('button', { name: 'Open' }).click();
    await heading('Edit article').waitFor();
  });

  it('names the main button by the publish date and keeps a local time', async () => {
    const { page } = browser;
    const date = page.getByLabel('Publish date (empty = now)');
    const main = page.locator('.page-actions .button.primary');
    expect(await main.textContent()).toBe('Publish');
    await date.fill('2030-05-01T10:30');
    expect(await main.textContent()).toBe('Schedule on site');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await message().getByText('✓ Saved').waitFor();
    const utc = await page.evaluate(() => new Date('2030-05-01T10:30').toISOString());
    expect((await stored()).publish_at).toBe(utc);

    await page.getByRole('button', { name: '← Back' }).click();
    await page.getByRole('button', { name: 'Open' }).click();
    expect(await page.getByLabel('Publish date (empty = now)').inputValue()).toBe(
      '2030-05-01T10:30',
    );

    await page.getByLabel('Publish date (empty = now)').fill('2020-01-01T08:00');
    expect(await main.textContent()).toBe('Publish');
    await page.getByLabel('Publish date (empty = now)').fill('');
    expect(await main.textContent()).toBe('Publish');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await expect.poll(async () => (await stored()).publish_at).toBeNull();
  });

  it('pastes text and links only, and marks an added link', async () => {
    const { page } = browser;
    await editor().click();
    await page.keyboard.press('Control+End');
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData(
        'text/html',
        '<style>p{color:red}</style><p style="color:red" class="x">Pasted <b style="font-size:40px">words</b> ' +
          '<a href="https://pasted.test/" style="color:red" onclick="window.__pwned=9">here</a></p>' +
          '<script>window.__pwned=8</script>',
      );
      document
        .querySelector('.rte-area')!
        .dispatchEvent(
          new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }),
        );
    });
    const html = await editor().innerHTML();
    expect(html).toContain('Pasted');
    expect(html).toContain('<a href="https://pasted.test/">here</a>');
    expect(html).not.toMatch(/<script|onclick|style=|class="x"/);

    // Select two words of the first paragraph and make them a link.
    await page.evaluate(() => {
      const p = document.querySelector('.rte-area p')!;
      const range = document.createRange();
      range.setStart(p.firstChild!, 0);
      range.setEnd(p.firstChild!, 'First words'.length);
      const selection = window.getSelection()!;
      selection.removeAllRanges();
      selection.addRange(range);
    });
    await page.getByRole('button', { name: 'Add link' }).click();
    const ask = page.getByRole('alertdialog');
    expect(await ask.getByRole('textbox').inputValue()).toBe('https://');
    await ask.getByRole('textbox').fill('https://gear.test/tents');
    await ask.getByRole('button', { name: 'OK' }).click();
    const link = editor().locator('a[href="https://gear.test/tents"]');
    await link.waitFor();
    expect(await link.textContent()).toBe('First words');
    expect(await link.getAttribute('rel')).toBe('nofollow noopener');
    expect(await link.getAttribute('target')).toBe('_blank');
    await shot(page, 'articles-editor-links-en');
  });

  it('approves while the brief waits and publishes to the WordPress receiver', async () => {
    const { page } = browser;
    await page.getByRole('button', { name: 'Approve', exact: true }).click();
    await message().getByText('✓ Approved').waitFor();
    await page.getByRole('button', { name: 'More actions', exact: true }).click();
    await page.getByRole('menuitem', { name: 'Send as draft to WordPress' }).waitFor();
    expect(await page.getByRole('menuitem', { name: 'Approve & publish' }).count()).toBe(0);
    await page.keyboard.press('Escape');

    await page.getByRole('button', { name: 'Publish', exact: true }).click();
    await message().getByText('✓ Sent to your site').waitFor();
    expect(wp.received).toHaveLength(1);
    const [sent] = wp.received;
    expect(sent.path).toBe('/wp-json/quillory/v1/article');
    expect(sent.auth).toBe('Bearer wp-secret-1');
    expect(sent.body.title).toBe('Best tents');
    // The editor's work travelled: the pasted link and the added one.
    expect(String(sent.body.content)).toContain('https://gear.test/tents');
    expect(String(sent.body.content)).toContain('https://pasted.test/');
  });

  it('opens stored unsafe HTML without running any of it', async () => {
    const { page } = browser;
    // Written past the core, as older data or another program would have left it.
    execFileSync('sqlite3', [
      join(core.dataDir, 'quillory.db'),
      '.timeout 5000',
      `UPDATE articles SET content='${UNSAFE.replace(/'/g, "''")}' WHERE id=${articleId}`,
    ]);
    await page.getByRole('button', { name: '← Back' }).click();
    await page.getByRole('button', { name: 'Open' }).click();
    await editor().getByText('Kept text').waitFor();
    await editor().getByText('bad link').waitFor();
    const html = await editor().innerHTML();
    expect(html).not.toMatch(/<script|<iframe|onerror|javascript:/i);
    expect(await editor().locator('img').count()).toBe(1);
    expect(
      await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned),
    ).toBeUndefined();
    // The HTML mode shows the text as text, in a plain text area.
    await page.getByRole('button', { name: 'HTML', exact: true }).click();
    expect(await page.getByRole('textbox', { name: 'HTML' }).inputValue()).toContain('Kept text');
    await page.getByRole('button', { name: 'Visual' }).click();
    await editor().getByText('Kept text').waitFor();
    expect(
      await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned),
    ).toBeUndefined();
    // Chromium reports the handler's refusal while the sanitiser parses the text in its inert
    // document; nothing else may appear.
    const refused = /^Executing inline event handler violates the following Content Security/;
    expect(browser.errors.filter((e) => !refused.test(e))).toEqual([]);
  });

  it('shows the list and the editor in three languages', async () => {
    const { page } = browser;
    for (const lang of LANGS) {
      await setLang(page, lang);
      await page.reload();
      await openScreen(page, text(lang, 'Articles'));
      await heading(text(lang, 'Articles')).waitFor();
      await shot(page, `articles-${lang}`);
      await page.getByRole('button', { name: text(lang, 'Open') }).click();
      await heading(text(lang, 'Edit article')).waitFor();
      await page.getByText(text(lang, 'Article text'), { exact: true }).waitFor();
      await shot(page, `articles-editor-${lang}`);
      await page
        .getByRole('heading', { name: text(lang, 'Translations') })
        .scrollIntoViewIfNeeded();
      await shot(page, `articles-editor-panels-${lang}`);
    }
    await setLang(page, 'en');
    await page.reload();
  });
});
