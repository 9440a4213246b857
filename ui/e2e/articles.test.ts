import { execFileSync } from 'node:child_process';
import { createServer, type IncomingMessage } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { LANGS, answerDiscard, ok, openScreen, setLang, shot, text } from './screens';
import { addBriefs, chromiumForFile, forThisTest, startWriter, writeBrief } from './support';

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
  // Set: the route refuses the secret as WordPress does.
  refuse: boolean;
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
    if (wp.refuse) {
      res.writeHead(401, { 'Content-Type': 'application/json' });
      res.end(
        JSON.stringify({
          code: 'rest_forbidden',
          message: 'Sorry, you are not allowed to do that.',
          data: { status: 401 },
        }),
      );
      return;
    }
    res.writeHead(200, { 'Content-Type': 'application/json' });
    // The plug-in's own answer to an article.
    res.end(JSON.stringify({ wordpress_post_id: 42, url: 'https://alpha.test/best-tents/' }));
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const wp: WordPressStub = {
    base: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    received: [],
    refuse: false,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
  return wp;
}

describe('the articles screen, served', () => {
  const chromium = chromiumForFile();

  // A program of its own for each test: the site Alpha, sending to a WordPress receiver of
  // its own, and its brief Best tents written and waiting for approval; the page on the
  // dashboard.
  async function open() {
    const wp = await startWordPress();
    forThisTest({ stop: () => wp.close() });
    const { core, siteId } = forThisTest(
      await startWriter({
        provider: 'anthropic',
        article: ARTICLE,
        site: {
          name: 'Alpha',
          domain: 'alpha.test',
          language: 'en',
          webhook_url: `${wp.base}/wp-json/quillory/v1/article`,
          api_key: 'wp-secret-1',
        },
      }),
    );
    const brief = await writeBrief(
      core,
      (await addBriefs(core, siteId, 'tent | Best tents'))['Best tents'],
    );
    const browser = await chromium.open();
    const { page } = browser;
    await page.goto(core.url);
    const articleId = brief.article_id!;
    return {
      core,
      wp,
      browser,
      page,
      articleId,
      heading: (name: string) => page.getByRole('heading', { name, exact: true }),
      editor: () => page.getByRole('textbox', { name: 'Article text' }),
      message: () => page.locator('.article-editor > .notice'),
      stored: async () =>
        (await ok(core, 'get_article', { id: articleId })) as { publish_at: string | null },
      // The editor of the article, from the list.
      openEditor: async () => {
        await openScreen(page, 'Articles');
        await page.getByRole('button', { name: 'Open' }).click();
        await page.getByRole('heading', { name: 'Edit article', exact: true }).waitFor();
        await page
          .getByRole('textbox', { name: 'Article text' })
          .getByText('First words of the guide.', { exact: false })
          .waitFor();
      },
    };
  }

  // Pastes HTML with styles, a script and a handler into the editor's end.
  async function pasteHtml(page: Page, editor: Locator): Promise<void> {
    await editor.click();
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
    await editor.locator('a[href="https://pasted.test/"]').waitFor();
  }

  // Selects the first two words of the first paragraph and makes them a link to `href`.
  async function linkFirstWords(page: Page, editor: Locator, href: string): Promise<void> {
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
    await expect.poll(() => ask.getByRole('textbox').inputValue()).toBe('https://');
    await ask.getByRole('textbox').fill(href);
    await ask.getByRole('button', { name: 'OK' }).click();
    await editor.locator(`a[href="${href}"]`).waitFor();
  }

  it('opens from the queue in the editor and goes back to the list', async () => {
    const { page, heading, editor } = await open();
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

  it('asks before a reload or another screen drops the edits, and stores nothing meanwhile', async () => {
    const { page, stored, openEditor, heading } = await open();
    await openEditor();
    const title = page.getByRole('textbox', { name: 'Title', exact: true });
    // Typed keys, so the page counts as used and the browser may ask before a reload.
    await title.click();
    await page.keyboard.press('End');
    await page.keyboard.type(' 2');
    await openScreen(page, 'Dashboard');
    await answerDiscard(page, 'Cancel');
    await expect.poll(() => title.inputValue()).toBe('Best tents 2');

    const asked: string[] = [];
    page.on('dialog', (dialog) => {
      asked.push(dialog.type());
      void dialog.accept();
    });
    await page.reload();
    expect(asked).toEqual(['beforeunload']);
    expect(((await stored()) as { title?: string }).title).toBe('Best tents');
    // Nothing unsaved after the reload: leaving asks nothing.
    await openEditor();
    await openScreen(page, 'Dashboard');
    await heading('Dashboard').waitFor();
    await expect.poll(() => page.locator('.dialog').count()).toBe(0);
    expect(asked).toEqual(['beforeunload']);
  });

  it('names the main button by the publish date and keeps a local time', async () => {
    const { page, message, stored, openEditor } = await open();
    await openEditor();
    const date = page.getByRole('group', { name: 'Publish date (empty = now)' });
    const PARTS = ['day', 'month', 'year', 'hour', 'minute'];
    const segment = (type: string) => date.locator(`[data-type="${type}"]`);
    const shown = () => date.locator('[data-type]:not([data-type="literal"])').allTextContents();
    // A part takes keys once it has the focus, and the field moves the focus on by itself
    // some time after the keys arrived: each part is chosen and waited for in turn.
    const focus = async (type: string) => {
      await segment(type).click();
      await expect
        .poll(() => segment(type).evaluate((el) => el === document.activeElement))
        .toBe(true);
    };
    // The field reads day, month, year, hour and minute, as every date of the app does.
    const typeDate = async (parts: string[]) => {
      for (const [i, digits] of parts.entries()) {
        await focus(PARTS[i]);
        await page.keyboard.type(digits);
        await expect.poll(() => segment(PARTS[i]).textContent()).toBe(digits);
      }
    };
    const main = page.locator('.page-actions .button.primary');
    await expect.poll(() => main.textContent()).toBe('Publish');
    await typeDate(['01', '05', '2030', '10', '30']);
    await expect.poll(() => main.textContent()).toBe('Schedule on site');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await message().getByText('✓ Saved').waitFor();
    const utc = await page.evaluate(() => new Date('2030-05-01T10:30').toISOString());
    await expect.poll(async () => (await stored()).publish_at).toBe(utc);

    await page.getByRole('button', { name: '← Back' }).click();
    await page.getByRole('button', { name: 'Open' }).click();
    await expect.poll(shown).toEqual(['01', '05', '2030', '10', '30']);

    await typeDate(['01', '01', '2020', '08', '00']);
    await expect.poll(shown).toEqual(['01', '01', '2020', '08', '00']);
    await expect.poll(() => main.textContent()).toBe('Publish');
    // Emptying every part clears the date; Backspace empties a part digit by digit.
    const empty = async (type: string) =>
      (await segment(type).getAttribute('data-placeholder')) !== null;
    for (const type of [...PARTS].reverse()) {
      await focus(type);
      for (let i = 0; i < 4 && !(await empty(type)); i++) {
        const before = await segment(type).textContent();
        await page.keyboard.press('Backspace');
        await expect.poll(() => segment(type).textContent()).not.toBe(before);
      }
      await expect.poll(() => empty(type)).toBe(true);
    }
    // Every part still shows its placeholder when Save is pressed.
    await expect.poll(() => Promise.all(PARTS.map(empty))).toEqual(PARTS.map(() => true));
    await expect.poll(() => main.textContent()).toBe('Publish');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    // The save's own answer first, so a refused save names its reason.
    await expect.poll(() => message().textContent()).toMatch(/^[✓✗]/);
    await expect.poll(() => message().textContent()).toBe('✓ Saved');
    await expect.poll(async () => (await stored()).publish_at).toBeNull();
  });

  it('writes the publish date in the interface language and stores it as before', async () => {
    const { core, page, stored } = await open();
    // The field wraps its parts in direction marks.
    const written = (date: Locator) =>
      date
        .locator('.date-field-input')
        .evaluate((d) => (d.textContent ?? '').replace(/[\u200e\u2066-\u2069]/g, ''));
    const cases = [
      ['en', 'dd/mm/yyyy, ––:––', '01/05/2030, 10:30'],
      ['nl', 'dd-mm-jjjj, ––:––', '01-05-2030, 10:30'],
      ['es', 'dd/mm/aaaa, ––:––', '01/05/2030, 10:30'],
    ] as const;
    for (const [lang, empty, typed] of cases) {
      await setLang(page, lang);
      await page.reload();
      await openScreen(page, text(lang, 'Articles'));
      await page.getByRole('button', { name: text(lang, 'Open'), exact: true }).click();
      const date = page.getByRole('group', { name: text(lang, 'Publish date (empty = now)') });
      await expect.poll(() => written(date)).toBe(empty);
      // Day, month, year, hour and minute, each part chosen in turn.
      for (const [type, digits] of [
        ['day', '01'],
        ['month', '05'],
        ['year', '2030'],
        ['hour', '10'],
        ['minute', '30'],
      ]) {
        const part = date.locator(`[data-type="${type}"]`);
        await part.click();
        await expect.poll(() => part.evaluate((el) => el === document.activeElement)).toBe(true);
        await page.keyboard.type(digits);
        await expect.poll(() => part.textContent()).toBe(digits);
      }
      expect(await written(date)).toBe(typed);
      await page.getByRole('button', { name: text(lang, 'Save'), exact: true }).click();
      const utc = await page.evaluate(() => new Date('2030-05-01T10:30').toISOString());
      await expect.poll(async () => (await stored()).publish_at).toBe(utc);
      // Empty again for the next language.
      await ok(core, 'update_article', { article: { ...(await stored()), publish_at: null } });
    }
  });

  it('pastes text and links only, and marks an added link', async () => {
    const { page, editor, openEditor } = await open();
    await openEditor();
    await pasteHtml(page, editor());
    const html = () => editor().innerHTML();
    await expect.poll(html).toContain('Pasted');
    await expect.poll(html).toContain('<a href="https://pasted.test/">here</a>');
    await expect.poll(html).not.toMatch(/<script|onclick|style=|class="x"/);

    await linkFirstWords(page, editor(), 'https://gear.test/tents');
    const link = editor().locator('a[href="https://gear.test/tents"]');
    await expect.poll(() => link.textContent()).toBe('First words');
    await expect.poll(() => link.getAttribute('rel')).toBe('nofollow noopener');
    await expect.poll(() => link.getAttribute('target')).toBe('_blank');
    await shot(page, 'articles-editor-links-en');
  });

  it('approves while the brief waits and publishes the edited text to the WordPress receiver', async () => {
    const { page, wp, editor, message, openEditor } = await open();
    await openEditor();
    await pasteHtml(page, editor());
    await linkFirstWords(page, editor(), 'https://gear.test/tents');
    await page.getByRole('button', { name: 'Approve', exact: true }).click();
    await message().getByText('✓ Approved').waitFor();
    await page.getByRole('button', { name: 'More actions', exact: true }).click();
    await page.getByRole('menuitem', { name: 'Send as draft to WordPress' }).waitFor();
    await expect
      .poll(() => page.getByRole('menuitem', { name: 'Approve & publish' }).count())
      .toBe(0);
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

  it('says in the language shown where to fix a secret the site refused', async () => {
    const { page, wp, message } = await open();
    wp.refuse = true;
    await setLang(page, 'es');
    await page.reload();
    await openScreen(page, text('es', 'Articles'));
    await page.getByRole('button', { name: text('es', 'Open') }).click();
    await page.getByRole('heading', { name: text('es', 'Edit article'), exact: true }).waitFor();
    await page.getByRole('button', { name: text('es', 'Approve'), exact: true }).click();
    await message()
      .getByText(`✓ ${text('es', 'one article\u0004Approved')}`)
      .waitFor();
    await page.getByRole('button', { name: text('es', 'Publish'), exact: true }).click();
    // A failure shows under the header, beside the message line.
    await page
      .locator('.article-editor > .action-notice')
      .getByText(
        '✗ El sitio rechazó el secreto. Revísalo en Sitios → Editar → Conectar: debe coincidir con el configurado en el sitio, y el reloj de este ordenador debe estar en hora.',
      )
      .waitFor();
    expect(wp.received).toHaveLength(1);
  });

  it('opens stored unsafe HTML without running any of it', async () => {
    const { page, core, browser, articleId, editor } = await open();
    // Written past the core, as older data or another program would have left it.
    execFileSync('sqlite3', [
      join(core.dataDir, 'quillory.db'),
      '.timeout 30000',
      `UPDATE articles SET content='${UNSAFE.replace(/'/g, "''")}' WHERE id=${articleId}`,
    ]);
    await openScreen(page, 'Articles');
    await page.getByRole('button', { name: 'Open' }).click();
    await editor().getByText('Kept text').waitFor();
    await editor().getByText('bad link').waitFor();
    await expect
      .poll(() => editor().innerHTML())
      .not.toMatch(/<script|<iframe|onerror|javascript:/i);
    await expect.poll(() => editor().locator('img').count()).toBe(1);
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned))
      .toBeUndefined();
    // The HTML mode shows the text as text, in a plain text area.
    await page.getByRole('button', { name: 'HTML', exact: true }).click();
    await expect
      .poll(() => page.getByRole('textbox', { name: 'HTML' }).inputValue())
      .toContain('Kept text');
    await page.getByRole('button', { name: 'Visual' }).click();
    await editor().getByText('Kept text').waitFor();
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned))
      .toBeUndefined();
    // Chromium reports the handler's refusal while the sanitiser parses the text in its inert
    // document; nothing else may appear.
    const refused = /^Executing inline event handler violates the following Content Security/;
    expect(browser.errors.filter((e) => !refused.test(e))).toEqual([]);
  });

  it.each(LANGS)('shows the list and the editor in %s', async (lang) => {
    const { page, heading } = await open();
    await setLang(page, lang);
    await page.reload();
    await openScreen(page, text(lang, 'Articles'));
    await heading(text(lang, 'Articles')).waitFor();
    await shot(page, `articles-${lang}`);
    await page.getByRole('button', { name: text(lang, 'Open') }).click();
    await heading(text(lang, 'Edit article')).waitFor();
    await page.getByText(text(lang, 'Article text'), { exact: true }).waitFor();
    await shot(page, `articles-editor-${lang}`);
    await page.getByRole('heading', { name: text(lang, 'Translations') }).scrollIntoViewIfNeeded();
    await shot(page, `articles-editor-panels-${lang}`);
  });
});
