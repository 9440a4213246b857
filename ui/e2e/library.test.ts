import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startModelStub, type ModelStub } from './modelStub';
import { LANGS, addSite, makePdf, ok, shot, text, visit } from './screens';
import { openBrowser, startCore, type Browser, type Core } from './support';

interface Doc {
  id: number;
  name: string;
  site_id: number | null;
  kind: string;
}

const paragraph = (topic: string) =>
  `${topic} needs sun, water and patience. Every gardener who grows ${topic} learns this in the first season.`;

describe('the library, served', () => {
  let core: Core;
  let browser: Browser;
  let stub: ModelStub;
  let first: number;
  let second: number;

  beforeAll(async () => {
    stub = await startModelStub();
    core = await startCore();
    await ok(core, 'save_settings', {
      values: { openai_api_key: 'sk-library-key-1', openai_base_url: stub.base },
    });
    second = await addSite(core, 'Zonblog');
    first = await addSite(core, 'Appeltuin');
    browser = await openBrowser();
  });

  afterAll(async () => {
    await browser?.close();
    await core?.stop();
    await stub?.close();
  });

  const docs = async (kind: string) =>
    (await ok(core, 'list_style_documents', { kind, siteId: null })) as Doc[];
  const sentTexts = () =>
    stub.of('/v1/embeddings').flatMap((r) => (r.body as { input: string[] }).input);
  const chooser = () => browser.page.locator('input[type="file"]');
  // The names among `names` that are stored, in their order: other tests add documents too.
  const storedOf = async (kind: string, names: string[]) =>
    (await docs(kind)).map((d) => d.name).filter((n) => names.includes(n));

  // Each file's outcome is its own: a failing one neither stops the others nor hides them.
  it('sends every file of an upload and tells the outcome of each', async () => {
    const { page } = browser;
    await visit(page, core, 'Library');
    stub.refuseEmbedding = 'REFUSE-ME';
    try {
      await chooser().setInputFiles([
        { name: 'short-a.txt', mimeType: 'text/plain', buffer: Buffer.from('Too short.') },
        { name: 'tomatoes.txt', mimeType: 'text/plain', buffer: Buffer.from(paragraph('Tomato')) },
        {
          name: 'refused.md',
          mimeType: 'text/markdown',
          buffer: Buffer.from(`REFUSE-ME ${paragraph('Basil')}`),
        },
        { name: 'never.txt', mimeType: 'text/plain', buffer: Buffer.from(paragraph('Parsley')) },
      ]);
      const notices = page.locator('main .notice');
      await expect
        .poll(() => notices.allTextContents(), { timeout: 60_000 })
        .toEqual(
          expect.arrayContaining([
            '✓ 2 document(s) added: tomatoes.txt, never.txt',
            expect.stringMatching(
              /^✗ short-a\.txt: Document has no usable text · refused\.md: .*refused by the stub/,
            ),
          ]),
        );
      const stored = await storedOf('knowledge', [
        'short-a.txt',
        'tomatoes.txt',
        'refused.md',
        'never.txt',
      ]);
      expect(stored.sort()).toEqual(['never.txt', 'tomatoes.txt']);
      expect(sentTexts().some((t) => t.includes('Parsley'))).toBe(true);
    } finally {
      stub.refuseEmbedding = null;
    }
  });

  it('sends a PDF named in capitals the PDF way', async () => {
    const { page } = browser;
    await visit(page, core, 'Library');
    await page.getByRole('tab', { name: 'Style & tone' }).click();
    await chooser().setInputFiles({
      name: 'GUIDE.PDF',
      mimeType: 'application/pdf',
      buffer: makePdf([
        'Write like a friendly neighbour who knows gardens well and',
        'keep every sentence short, with concrete advice, warm words',
        'and never any jargon at all, whatever the season may bring.',
      ]),
    });
    await page.locator('main').getByText('✓ 1 document(s) added').waitFor();
    expect(await storedOf('style', ['GUIDE.PDF'])).toEqual(['GUIDE.PDF']);
    expect(sentTexts().some((t) => t.includes('friendly neighbour'))).toBe(true);
  });

  it('stores an unnamed paste as Untitled in the interface language', async () => {
    const { page } = browser;
    await visit(page, core, 'Library', 'nl');
    await page.getByText(text('nl', '…or paste text')).click();
    await page.getByLabel(text('nl', 'Text'), { exact: true }).fill(paragraph('Courgette'));
    await page.getByRole('button', { name: text('nl', 'Add to library') }).click();
    await page
      .locator('main')
      .getByText(`✓ ${text('nl', 'Stored {n} passage', { n: 1 })}`)
      .waitFor();
    expect((await docs('knowledge')).map((d) => d.name)).toContain('Naamloos');
  });

  it('searches the first site when every site is shown', async () => {
    const { page } = browser;
    for (const [siteId, name] of [
      [first, 'apple-notes'],
      [second, 'sun-notes'],
    ] as const)
      await ok(core, 'add_style_document', {
        siteId,
        name,
        text: paragraph('Apple trees'),
        kind: 'knowledge',
      });
    await visit(page, core, 'Library');
    await page.getByText('apple-notes').waitFor();
    await page.getByPlaceholder('Type an article topic or keyword').fill('apple trees need sun');
    await page.keyboard.press('Enter');
    const hits = page.locator('.hit strong');
    await expect
      .poll(() => hits.allTextContents())
      .toSatisfy(
        (names: string[]) => names.includes('apple-notes') && !names.includes('sun-notes'),
      );
    const search = stub.of('/v1/embeddings').at(-1)!.body as { input: string[] };
    expect(search.input).toEqual(['apple trees need sun']);
  });

  it.each(LANGS)('speaks %s', async (lang) => {
    const { page } = browser;
    await visit(page, core, 'Library', lang);
    await page.getByText(text(lang, 'Choose PDF, text or Markdown files')).waitFor();
    await page.getByText(text(lang, 'Test what the AI would find')).waitFor();
    await page
      .getByText(text(lang, 'Documents added here are shared by all sites.'), { exact: false })
      .waitFor();
    await shot(page, `library-${lang}`);
  });
});
