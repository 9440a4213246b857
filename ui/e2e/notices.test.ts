import type { Locator, Page, Route } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  LANGS,
  SLOW,
  addSite,
  answerDiscard,
  ok,
  openScreen,
  pressBusy,
  text,
  visit,
  type Lang,
} from './screens';
import {
  addBriefs,
  chromiumForFile,
  forThisTest,
  startCore,
  startUpdateService,
  startWriter,
  writeBrief,
  type Core,
  type Writer,
} from './support';
import { startStub, type Stub } from './websites';

const chromium = chromiumForFile();

const ARTICLE = {
  title: 'Best tents',
  content: `<h2>Intro</h2><p>${Array.from(
    { length: 60 },
    (_, i) => `Tents keep campers dry on trail ${i}.`,
  ).join(' ')}</p>`,
  meta_title: 'Best tents guide',
  meta_description: 'All about tents.',
  excerpt: '',
  faq_items: [],
};

const NO_VERSIONS =
  'This site has no language versions: nothing was translated. Add them in the site settings.';

const UNNAMED =
  'The target site made the translation at {url} but named no id for it, so an update would make a second post there. It is not sent again. If that post is no longer there, use "Publish as new post" beside this language.';

// The editor of the article of a writer of its own, whose site has `site` over the defaults.
async function ownEditor(site: Record<string, unknown>, lang: Lang = 'en') {
  const own = forThisTest(
    await startWriter({
      provider: 'anthropic',
      article: ARTICLE,
      site: { name: 'Alpha', domain: 'alpha.test', language: 'en', ...site },
    }),
  );
  await writeBrief(
    own.core,
    (await addBriefs(own.core, own.siteId, 'tent | Best tents'))['Best tents'],
  );
  const { page } = await chromium.open();
  await visit(page, own.core, 'Articles', lang);
  await page
    .getByRole('button', { name: text(lang, 'Open') })
    .first()
    .click();
  await page.getByRole('heading', { name: text(lang, 'Edit article') }).waitFor();
  return page;
}

// The editor of an article whose site has a German version sent to `receiver`, its
// Translations panel on show.
async function translationsPanel(receiver: Stub, lang: Lang = 'en') {
  forThisTest({ stop: () => receiver.close() });
  const page = await ownEditor(
    {
      settings: JSON.stringify({
        language_versions: [{ language: 'de', url: `${receiver.base}/de`, token: 'de-key' }],
      }),
    },
    lang,
  );
  const panel = mainArea(page).locator('.panel', { hasText: text(lang, 'Translations') });
  return { page, panel };
}

// Holds the page's calls of `cmd` until the test lets each go to the core.
async function hold(page: Page, cmd: string) {
  const held: Route[] = [];
  await page.route(`**/invoke/${cmd}`, (route) => void held.push(route));
  return {
    sent: () => held.map((r) => r.request().postDataJSON() as Record<string, unknown>),
    async release(i: number) {
      await expect.poll(() => held.length, SLOW).toBeGreaterThan(i);
      await held[i].continue();
    },
  };
}

// Whether `target` holds the focus, asked until it does.
async function focusOn(target: Locator) {
  await expect.poll(() => target.evaluate((el) => el === document.activeElement), SLOW).toBe(true);
}

const mainArea = (page: Page) => page.locator('main#main');

describe('the article editor and the list it opens from', () => {
  let writer: Writer;

  beforeAll(async () => {
    writer = await startWriter({ provider: 'anthropic', article: ARTICLE });
    const { core, siteId } = writer;
    await writeBrief(core, (await addBriefs(core, siteId, 'tent | Best tents'))['Best tents']);
  });

  afterAll(async () => {
    await writer?.stop();
  });

  const openEditor = async (page: Page, lang: Lang = 'en') => {
    await visit(page, writer.core, 'Articles', lang);
    await page
      .getByRole('button', { name: text(lang, 'Open') })
      .first()
      .click();
    await page.getByRole('heading', { name: text(lang, 'Edit article') }).waitFor();
  };

  it('shows one notice at a time: the last action replaces the one before', async () => {
    const { page } = await chromium.open();
    // Sending to the site is answered here: the editor's notices are what is tested.
    await page.route('**/invoke/publish_article', (route) =>
      route.fulfill({ contentType: 'application/json', body: 'null' }),
    );
    await openEditor(page);
    const notices = mainArea(page).locator('.notice');
    const press = async (name: string) => {
      const button = page.getByRole('button', { name, exact: true });
      await button.click();
      await expect.poll(() => button.getAttribute('aria-busy'), SLOW).toBe(null);
    };

    await press('Save');
    await expect.poll(() => notices.allTextContents(), SLOW).toEqual(['✓ Saved']);
    await press('Translate now');
    await expect.poll(() => notices.allTextContents(), SLOW).toEqual([NO_VERSIONS]);
    await press('Re-check');
    await expect
      .poll(() => notices.allTextContents(), SLOW)
      .toEqual([expect.stringMatching(/^✓ Quality checked again: score \d+$/)]);
    await press('Translate now');
    await expect.poll(() => notices.allTextContents(), SLOW).toEqual([NO_VERSIONS]);
    await press('Publish');
    await expect.poll(() => notices.allTextContents(), SLOW).toEqual(['✓ Sent to your site']);
  });

  it.each(LANGS)('shows a long notice whole, wrapped, at 960×640 in %s', async (lang) => {
    const { page } = await chromium.open();
    await page.setViewportSize({ width: 960, height: 640 });
    await openEditor(page, lang);
    await page.getByRole('button', { name: text(lang, 'Translate now') }).click();
    const notice = mainArea(page).locator('.notice', { hasText: text(lang, NO_VERSIONS) });
    await notice.waitFor();
    await expect
      .poll(() => notice.evaluate((el) => el.scrollWidth <= el.clientWidth), SLOW)
      .toBe(true);
  });

  it('publishes after the save it was pressed during', async () => {
    const { page } = await chromium.open();
    const published: unknown[] = [];
    await page.route('**/invoke/publish_article', (route) => {
      published.push(route.request().postDataJSON());
      void route.fulfill({ contentType: 'application/json', body: 'null' });
    });
    await openEditor(page);
    const saves = await hold(page, 'update_article');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await expect.poll(() => saves.sent().length, SLOW).toBe(1);
    // Pressed as the user does, whatever the button says meanwhile.
    await pressBusy(page.getByRole('button', { name: 'Publish', exact: true }));
    await saves.release(0);
    // Publishing stores the article first, then sends it.
    await saves.release(1);
    await mainArea(page).getByText('✓ Sent to your site').waitFor();
    expect(published).toHaveLength(1);
  });

  it.each(['en', 'nl'] as const)(
    'tells in words, in %s, that a post gone from the site was made again',
    async (lang) => {
      const { page } = await chromium.open();
      await page.route('**/invoke/publish_article', (route) =>
        route.fulfill({ contentType: 'application/json', body: 'null' }),
      );
      // The send found no post to update and made it again: the article comes back so.
      let sent = false;
      await page.route('**/invoke/get_article', async (route) => {
        const response = await route.fetch();
        const article = (await response.json()) as Record<string, unknown>;
        const remade = sent ? { wordpress_post_id: '58', remade_post_id: '58' } : {};
        await route.fulfill({ response, json: { ...article, ...remade } });
      });
      await openEditor(page, lang);
      sent = true;
      await page.getByRole('button', { name: text(lang, 'Publish'), exact: true }).click();
      const remade = text(
        lang,
        'The post was no longer on the site, so it was made again as post {id}.',
        { id: 58 },
      );
      await mainArea(page)
        .getByText(`✓ ${text(lang, 'Sent to your site')} ${remade}`)
        .waitFor();
    },
  );

  it.each([
    ['en', 'that names a post', { wordpress_post_id: '57' }],
    ['nl', 'that names a post', { wordpress_post_id: '57' }],
    // A create to the user's own API got no answer: the article names no post, and only a new
    // post chosen by the user sends it again.
    ['nl', 'whose create got no answer', { create_unanswered: '2026-12-17 12:00:00' }],
  ] as const)('offers, in %s, to publish an article %s as a new post', async (lang, _, stored) => {
    const { page } = await chromium.open();
    const asNew: unknown[] = [];
    await page.route('**/invoke/publish_as_new_post', (route) => {
      asNew.push(route.request().postDataJSON());
      return route.fulfill({ contentType: 'application/json', body: 'null' });
    });
    // The site would not say whether post 57 is gone, or whether the create made a post.
    await page.route('**/invoke/get_article', async (route) => {
      const response = await route.fetch();
      const article = (await response.json()) as Record<string, unknown>;
      await route.fulfill({ response, json: { ...article, ...stored } });
    });
    await openEditor(page, lang);
    await page.getByRole('button', { name: text(lang, 'More actions'), exact: true }).click();
    await page.getByRole('menuitem', { name: text(lang, 'Publish as new post') }).click();
    await mainArea(page)
      .getByText(`✓ ${text(lang, 'Sent to your site')}`)
      .waitFor();
    expect(asNew).toHaveLength(1);
  });

  it('offers a new post once a create sent to your own API got no answer, and sends none before', async () => {
    // The user's own API takes the create and hangs up; once the user chooses a new post, it
    // answers.
    let answering = false;
    const api = await startStub(() =>
      answering
        ? { status: 201, headers: { 'Content-Type': 'application/json' }, body: '{"id":99}' }
        : { status: 0, hangUp: true },
    );
    forThisTest({ stop: () => api.close() });
    const page = await ownEditor({
      webhook_url: `${api.base}/api/posts`,
      settings: JSON.stringify({ platform: 'custom' }),
    });
    const creates = () => api.seen.filter((r) => r.path === '/api/posts').length;
    const publish = page.getByRole('button', { name: 'Publish', exact: true });
    await publish.click();
    await expect.poll(creates, SLOW).toBe(1);
    await mainArea(page).getByText('Empty reply from server', { exact: false }).waitFor();
    await publish.click();
    await mainArea(page)
      .getByText('The last create sent to your API got no answer', { exact: false })
      .waitFor();
    expect(creates()).toBe(1);
    answering = true;
    await page.getByRole('button', { name: 'More actions', exact: true }).click();
    await page.getByRole('menuitem', { name: 'Publish as new post' }).click();
    await mainArea(page).getByText('✓ Sent to your site').waitFor();
    expect(creates()).toBe(2);
  });

  it('keeps the focus in the screen when the editor opens and when Back leaves it', async () => {
    const { page } = await chromium.open();
    await visit(page, writer.core, 'Articles');
    const row = page.locator('main li', { hasText: 'Best tents' });
    await row.getByRole('button', { name: 'Open' }).click();
    await page.getByRole('heading', { name: 'Edit article' }).waitFor();
    await focusOn(mainArea(page));
    await page.getByRole('button', { name: '← Back' }).click();
    await focusOn(row.getByRole('button', { name: 'Open' }));
  });

  it('takes "Translating in the background…" away once the list shows the translation ended', async () => {
    // A site of its own with a German version sent to a receiver on loopback.
    const receiver = await startStub(() => ({
      status: 200,
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ wordpress_post_id: 77, url: 'https://de.alpha.test/zelte/' }),
    }));
    const { page, panel } = await translationsPanel(receiver);
    await panel
      .getByText('No translations yet. Add language versions in the site settings.')
      .waitFor();
    // The list is read again only once the notice is on show: a fast run could otherwise end
    // before the answer to the press is drawn, and the notice would rightly never show.
    const reads: Route[] = [];
    let holding = true;
    await page.route('**/invoke/list_translations', (route) =>
      holding ? void reads.push(route) : void route.continue(),
    );
    await panel.getByRole('button', { name: 'Translate now' }).click();
    const notice = panel.getByText('Translating in the background…');
    await notice.waitFor();
    holding = false;
    for (const route of reads.splice(0)) await route.continue();
    await panel.locator('li', { hasText: 'DE' }).getByText('done').waitFor({ timeout: 60_000 });
    await notice.waitFor({ state: 'detached', timeout: 60_000 });
    expect(receiver.seen.filter((r) => r.path === '/de')).toHaveLength(1);
  });

  it('sends a translation its site named only by its address as a new post once the user says so', async () => {
    // Like a receiver other than ours: the post is made, but only its address is named, until
    // the one made as a new post.
    let named = false;
    const receiver = await startStub(() => ({
      status: 201,
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(
        named
          ? { wordpress_post_id: 58, url: 'https://de.alpha.test/zelte-2/' }
          : { url: 'https://de.alpha.test/zelte/' },
      ),
    }));
    const { panel } = await translationsPanel(receiver, 'nl');
    await panel.getByRole('button', { name: text('nl', 'Translate now') }).click();
    const row = panel.locator('li', { hasText: 'DE' });
    await row
      .getByText(text('nl', UNNAMED, { url: 'https://de.alpha.test/zelte/' }))
      .waitFor({ timeout: 60_000 });
    named = true;
    await row.getByRole('button', { name: text('nl', 'Publish as new post') }).click();
    await row.getByText(text('nl', 'done'), { exact: true }).waitFor({ timeout: 60_000 });
    await row
      .getByRole('button', { name: text('nl', 'Publish as new post') })
      .waitFor({ state: 'detached' });
    const sent = receiver.seen.filter((r) => r.path === '/de');
    expect(sent).toHaveLength(2);
    expect(JSON.parse(sent[1].body)).not.toHaveProperty('wordpress_post_id');
  });

  it.each([
    [
      'the editor',
      'Meta description',
      (page: Page) => page.getByRole('button', { name: 'Open' }).first().click(),
      'Articles',
    ],
    [
      'the topic window',
      'Description',
      (page: Page) => page.getByRole('button', { name: '+ New topic' }).click(),
      'Topics',
    ],
  ])(
    'names a text area in %s by its label, not by what is typed',
    async (_, label, open, screen) => {
      const { page } = await chromium.open();
      await visit(page, writer.core, screen);
      await open(page);
      const field = page.getByRole('textbox', { name: label, exact: true });
      await field.fill('My typed description');
      // The text that names it, as a reader that takes the label's whole text (a text area's
      // content included) computes it.
      await expect
        .poll(
          () =>
            field.evaluate((el: HTMLTextAreaElement) => {
              const ids = el.getAttribute('aria-labelledby');
              if (ids === null) return el.labels?.[0]?.textContent ?? '';
              return ids
                .split(' ')
                .map((id) => document.getElementById(id)?.textContent ?? '')
                .join(' ');
            }),
          SLOW,
        )
        .toBe(label);
    },
  );
});

describe('Settings saved twice while the first save is on its way', () => {
  it('saves the second value after the first, and shows it saved only then', async () => {
    const core = forThisTest(await startCore());
    const { page } = await chromium.open();
    await visit(page, core, 'Settings');
    const field = page.getByRole('spinbutton', { name: 'Quality threshold (0-100)' });
    const save = page.locator('.page-footer').getByRole('button').last();
    const saves = await hold(page, 'save_settings');
    await field.fill('66');
    await save.click();
    await expect.poll(() => saves.sent().length, SLOW).toBe(1);
    await field.fill('67');
    await pressBusy(save);
    await saves.release(0);
    // The second save is on its way (held here): nothing reads saved while it is.
    await expect.poll(() => saves.sent().length, SLOW).toBe(2);
    await expect.poll(() => save.textContent(), SLOW).toBe('Save');
    await saves.release(1);
    expect(saves.sent().map((s) => (s.values as Record<string, string>).quality_threshold)).toEqual(
      ['66', '67'],
    );
    await expect.poll(() => save.textContent(), SLOW).toBe('✓ Saved');
    const stored = (await ok(core, 'get_settings')) as Record<string, string>;
    expect(stored.quality_threshold).toBe('67');
  });
});

// Each row: what the core holds first, the screen, what the user does, and where the focus goes.
const FOCUS: [
  string,
  (core: Core) => Promise<void>,
  string,
  (page: Page) => Promise<void>,
  (page: Page) => Locator,
][] = [
  [
    'deleting the first of two learned rules leaves it on the other',
    async (core) => {
      await ok(core, 'learning_add', { siteId: null, rule: 'Open with an example.' });
      await ok(core, 'learning_add', { siteId: null, rule: 'Close with a summary.' });
    },
    'Learned rules',
    async (page) => {
      const first = page.locator('main li.rule').first();
      await first.waitFor();
      await first.getByRole('button', { name: 'Delete' }).click();
    },
    (page) => page.locator('main li.rule').first().getByRole('button').first(),
  ],
  [
    'deleting the last learned rule leaves it in the main area',
    async (core) => {
      await ok(core, 'learning_add', { siteId: null, rule: 'Open with an example.' });
    },
    'Learned rules',
    async (page) => {
      await page.locator('main li.rule').getByRole('button', { name: 'Delete' }).click();
      await page.locator('main li.rule').waitFor({ state: 'detached' });
    },
    mainArea,
  ],
  [
    'deleting the last category leaves it in the main area',
    async (core) => {
      const siteId = await addSite(core, 'Alpha');
      await ok(core, 'save_category', {
        category: { site_id: siteId, name: 'Tents', description: '' },
      });
    },
    'Categories',
    async (page) => {
      await page.locator('main li', { hasText: 'Tents' }).getByRole('button').click();
      await page.locator('main li', { hasText: 'Tents' }).waitFor({ state: 'detached' });
    },
    mainArea,
  ],
  [
    "saving the pipeline leaves it on Save, which reads 'Saved'",
    async () => {},
    'Pipeline',
    async (page) => {
      await page.locator('.step-card[data-step="images"]').getByRole('switch').click();
      await page.getByRole('button', { name: 'Save changes' }).click();
      await page.locator('main').getByText('✓ Saved. New articles use this pipeline.').waitFor();
    },
    (page) => page.locator('main .page-actions').getByRole('button', { name: 'Saved' }),
  ],
  [
    'resetting the pipeline leaves it on Reset',
    async (core) => {
      await ok(core, 'save_pipeline', {
        kind: 'article',
        siteId: null,
        steps: [{ id: 'write', type: 'write', label: 'Write it', enabled: true }],
      });
    },
    'Pipeline',
    async (page) => {
      await page.locator('main .page-actions').getByRole('button', { name: 'Reset' }).click();
      await page.locator('.dialog').getByRole('button', { name: 'OK', exact: true }).click();
      await page.locator('main').getByText('✓ Back to default').waitFor();
    },
    (page) => page.locator('main .page-actions').getByRole('button', { name: 'Reset' }),
  ],
  [
    'starting a new keyword research leaves it in the main area',
    async () => {},
    'Keyword research',
    async (page) => {
      await page.getByRole('button', { name: '+ New research' }).first().click();
      await page.getByRole('heading', { name: 'New keyword research' }).waitFor();
    },
    mainArea,
  ],
];

describe('the focus after an action', () => {
  it.each(FOCUS)('%s', async (_, prepare, screen, act, target) => {
    const core = forThisTest(await startCore());
    await prepare(core);
    const { page } = await chromium.open();
    await visit(page, core, screen);
    await act(page);
    await focusOn(target(page));
  });
});

describe('Categories with a name typed', () => {
  it('asks before the name goes to another site', async () => {
    const core = forThisTest(await startCore());
    await addSite(core, 'Alpha');
    await addSite(core, 'Beta');
    const { page } = await chromium.open();
    await visit(page, core, 'Categories');
    const name = page.getByRole('textbox', { name: 'Name', exact: true });
    const site = page.locator('main').getByRole('combobox', { name: 'Site' });
    await name.fill('Tents');
    await site.selectOption({ label: 'Beta' });
    await answerDiscard(page, 'Cancel');
    await expect.poll(() => site.locator('option:checked').textContent(), SLOW).toBe('Alpha');
    await expect.poll(() => name.inputValue(), SLOW).toBe('Tents');
    await site.selectOption({ label: 'Beta' });
    await answerDiscard(page, 'OK');
    await expect.poll(() => site.locator('option:checked').textContent(), SLOW).toBe('Beta');
    await expect.poll(() => name.inputValue(), SLOW).toBe('');
  });
});

describe('an update the core refuses to install', () => {
  let core: Core;
  let updates: Awaited<ReturnType<typeof startUpdateService>>;

  beforeAll(async () => {
    updates = await startUpdateService('offer');
    core = await startCore({ updates: updates.base });
  });

  afterAll(async () => {
    await core?.stop();
    await updates?.close();
  });

  it.each(['en', 'nl', 'es'] as const)(
    'says why in %s beside the button, which keeps the focus',
    async (lang) => {
      const { page } = await chromium.open();
      await page.route('**/invoke/plugin%3Aupdater%7Cdownload_and_install', (route) =>
        route.fulfill({
          status: 400,
          contentType: 'application/json',
          body: JSON.stringify("The update's signature is not valid"),
        }),
      );
      await visit(page, core, 'Dashboard', lang);
      await page.locator('.update-badge').click();
      const install = page
        .locator('.updates')
        .getByRole('button', { name: text(lang, 'Update and restart') });
      await install.click();
      await page
        .locator('.updates')
        .getByText(`✗ ${text(lang, "The update's signature is not valid")}`)
        .waitFor();
      await focusOn(install);
    },
  );

  it.each(['en', 'nl'] as const)(
    'tells, in %s, an install that fails after the user left Updates, where they are',
    async (lang) => {
      const { page } = await chromium.open();
      const installs: Route[] = [];
      await page.route(
        '**/invoke/plugin%3Aupdater%7Cdownload_and_install',
        (route) => void installs.push(route),
      );
      await visit(page, core, 'Dashboard', lang);
      await page.locator('.update-badge').click();
      await page
        .locator('.updates')
        .getByRole('button', { name: text(lang, 'Update and restart') })
        .click();
      await expect.poll(() => installs.length, SLOW).toBe(1);
      await openScreen(page, text(lang, 'Dashboard'));
      await page.locator('.updates').waitFor({ state: 'detached' });
      await installs[0].fulfill({
        status: 400,
        contentType: 'application/json',
        body: JSON.stringify("The update's signature is not valid"),
      });
      const what = text(lang, 'The update to version {v} was not installed', { v: '0.1.2' });
      const why = text(lang, "The update's signature is not valid");
      await page
        .locator('[data-elsewhere]')
        .getByText(`✗ ${what}: ${why}`)
        .waitFor({ timeout: 60_000 });
    },
  );
});
