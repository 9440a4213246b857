import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  addSite,
  answerDiscard,
  asksBefore as asks,
  holdCalls,
  openScreen,
  pressBusy,
  text,
  visit,
  type Lang,
} from './screens';
import {
  addBriefs,
  chromiumForFile,
  ok,
  startWriter,
  waitUntil,
  writeBrief,
  type Writer,
} from './support';

const prose = Array.from({ length: 60 }, (_, i) => `Tents keep campers dry on trail ${i}.`);
const ARTICLE = {
  title: 'Best tents',
  content: `<h2>Intro</h2><p>${prose.join(' ')}</p>`,
  meta_title: 'Best tents guide',
  meta_description: 'All about tents.',
  excerpt: '',
  faq_items: [],
};

const NETWORKS = [
  {
    id: 'bolcom',
    label: 'Bol.com',
    signup_url: 'https://partner.bol.com',
    fields: [{ key: 'client_id', label: 'Client ID', type: 'text' }],
    required: ['client_id'],
  },
  {
    id: 'awin',
    label: 'Awin',
    signup_url: 'https://awin.com',
    fields: [{ key: 'api_key', label: 'API Key', type: 'text' }],
    required: ['api_key'],
  },
];
const SITE_STATE = {
  providers: ['bolcom', 'awin'],
  masterfeed_provider: 'bolcom',
  credentials: { bolcom: { client_id: 'stored-id' }, awin: { api_key: 'stored-key' } },
  language: 'en',
};

const answerWith = (page: Page, cmd: string, body: unknown) =>
  page.route(`**/invoke/${cmd}`, (route) =>
    route.fulfill({ contentType: 'application/json', body: JSON.stringify(body) }),
  );

const button = (p: Page, name: string, within = 'main') =>
  p.locator(within).getByRole('button', { name, exact: true });
const pickSite = (p: Page, name: string) =>
  p
    .locator('main .page-actions')
    .getByRole('combobox', { name: 'Site' })
    .selectOption({ label: name });
const field = (p: Page, label: string, within = 'main') =>
  p.locator(within).getByLabel(label, { exact: true });
// On Alpha: 42 as the conversion value of the ROI settings, or `id` as Bol.com's client id; Save.
const saveRoi = async (p: Page) => {
  await pickSite(p, 'Alpha');
  await p.locator('.roi-settings summary').click();
  await field(p, 'Conversion value').fill('42');
  await button(p, 'Save', 'main .roi-settings').click();
};
const chooseSite = (p: Page, site: string) =>
  p.getByRole('combobox', { name: /^Site/ }).selectOption({ label: site });
const saveCredentials = (id: string) => async (p: Page) => {
  await chooseSite(p, 'Alpha');
  await field(p, 'Client ID *').fill(id);
  await button(p, 'Save').click();
};
const ADD_LINES = 'One per line: keyword or keyword | title';
const windowGone = (p: Page) => () =>
  p.locator('.modal').waitFor({ state: 'detached', timeout: 60_000 });

describe('forms and windows that save, served', () => {
  const chromium = chromiumForFile();
  let writer: Writer;
  let beta: number;

  beforeAll(async () => {
    writer = await startWriter({ provider: 'anthropic', article: ARTICLE });
    const briefs = await addBriefs(writer.core, writer.siteId, 'tent | Best tents\ntarp | Tarps');
    await writeBrief(writer.core, briefs['Best tents']);
    beta = await addSite(writer.core, 'Beta', 'en');
  });

  afterAll(async () => {
    await writer?.stop();
  });

  const open = async (screen: string, lang: Lang = 'en') => {
    const { page } = await chromium.open();
    await answerWith(page, 'affiliate_providers', NETWORKS);
    await answerWith(page, 'affiliate_site_state', SITE_STATE);
    await visit(page, writer.core, screen, lang);
    await page.locator('main h1').first().waitFor();
    return page;
  };

  it.each(['en', 'nl'] as const)(
    'in %s, Sites → Edit: a second Save during the first saves what was typed since, and the window closes after it',
    async (lang) => {
      const page = await open(text(lang, 'Sites'), lang);
      const held = await holdCalls(page, 'save_site');
      await page
        .locator('.site-card', { hasText: 'Beta' })
        .getByRole('button', { name: text(lang, 'Edit') })
        .click();
      const name = page.getByRole('dialog').getByLabel(text(lang, 'Name'), { exact: true });
      await name.fill('Beta one');
      const save = page.getByRole('dialog').getByRole('button', { name: text(lang, 'Save') });
      await save.click();
      await held.arrived(1);
      await name.fill('Beta two');
      await pressBusy(save);
      await held.answer(0, 'core');
      // The window waits for the second save: what was typed is still there.
      await expect.poll(() => name.inputValue()).toBe('Beta two');
      await held.answer(1, 'core');
      await windowGone(page)();
      expect(held.sent().map((s) => (s.site as { name: string }).name)).toEqual([
        'Beta one',
        'Beta two',
      ]);
      const sites = (await ok(writer.core, 'list_sites')) as { id: number; name: string }[];
      expect(sites.find((s) => s.id === beta)?.name).toBe('Beta two');
      await ok(writer.core, 'save_site', {
        site: { id: beta, name: 'Beta', domain: 'beta.test', language: 'en' },
      });
    },
  );

  // [what, screen, the command held, how the user types and presses Save, how they leave and
  // come back (with what shows they arrived), the typed value as the form shows it again, what
  // the failure names; for a window, how it closes with what shows it closed]
  interface Left {
    what: string;
    screen: string;
    cmd: string;
    press: (p: Page) => Promise<void>;
    leave: (p: Page) => Promise<unknown>;
    back: (p: Page) => Promise<unknown>;
    close?: [(p: Page) => Promise<unknown>, (p: Page) => () => Promise<unknown>];
    typed: (p: Page) => Promise<string>;
    names: string;
  }
  const left: Left[] = [
    {
      what: 'the pipeline, another site',
      screen: 'Pipeline',
      cmd: 'save_pipeline',
      press: async (p) => {
        await p.locator('.step-label').first().fill('Write it all');
        await button(p, 'Save changes', 'main .page-actions').click();
      },
      leave: (p) => pickSite(p, 'Only Alpha'),
      back: async (p) => {
        await pickSite(p, 'All sites (default)');
        await button(p, 'Save changes', 'main .page-actions').waitFor();
      },
      typed: (p) => p.locator('.step-label').first().inputValue(),
      names: 'The Article pipeline for All sites was not saved',
    },
    {
      what: 'the ROI settings, another site',
      screen: 'Analytics',
      cmd: 'analytics_set_roi_config',
      press: saveRoi,
      leave: (p) => pickSite(p, 'Beta'),
      back: (p) => pickSite(p, 'Alpha'),
      typed: (p) => field(p, 'Conversion value').inputValue(),
      names: 'The ROI settings for Alpha were not saved',
    },
    {
      what: "Bol.com's credentials, another network",
      screen: 'Affiliate import',
      cmd: 'affiliate_save_credentials',
      press: saveCredentials('typed-id'),
      leave: async (p) => {
        await p.getByLabel(/^Affiliate network/).selectOption('awin');
        await p.getByRole('heading', { name: 'Awin credentials' }).waitFor();
      },
      back: async (p) => {
        await p.getByLabel(/^Affiliate network/).selectOption('bolcom');
        await p.getByRole('heading', { name: 'Bol.com credentials' }).waitFor();
      },
      typed: (p) => field(p, 'Client ID *').inputValue(),
      names: 'The Bol.com credentials for Alpha were not saved',
    },
    {
      what: 'a learned rule, another site',
      screen: 'Learned rules',
      cmd: 'learning_add',
      press: async (p) => {
        await pickSite(p, 'Alpha');
        await p.getByLabel('Add your own rule').fill('Open every article with an example.');
        await button(p, 'Add').click();
      },
      leave: (p) => pickSite(p, 'Beta'),
      back: (p) => pickSite(p, 'Alpha'),
      typed: (p) => p.getByLabel('Add your own rule').inputValue(),
      names: 'The rule for Alpha was not added',
    },
    {
      what: 'a new keyword research, left by Back',
      screen: 'Keyword research',
      cmd: 'kr_create_session',
      press: async (p) => {
        await button(p, '+ New research').first().click();
        await p.getByPlaceholder(/crm software/).fill('tarp');
        await button(p, 'Start research').click();
      },
      leave: async (p) => {
        await button(p, '← Back').click();
        await button(p, '+ New research').first().waitFor();
      },
      back: (p) => button(p, '+ New research').first().click(),
      typed: (p) => p.getByPlaceholder(/crm software/).inputValue(),
      names: 'The keyword research for tarp was not started',
    },
    {
      what: 'the Queue Add window, closed',
      screen: 'Content queue',
      cmd: 'add_briefs',
      press: async (p) => {
        await button(p, '+ Add keywords').first().click();
        await field(p, ADD_LINES, '.modal').fill('stakes | Tent stakes');
        await button(p, 'Add to queue', '.modal').click();
      },
      leave: async (p) => {
        await p.keyboard.press('Escape');
        await windowGone(p)();
      },
      back: (p) => button(p, '+ Add keywords').first().click(),
      typed: (p) => field(p, ADD_LINES, '.modal').inputValue(),
      names: 'The briefs for Alpha were not added',
      // Its own window: the question is a window too.
      close: [
        (p) => p.keyboard.press('Escape'),
        (p) => () =>
          p
            .locator('.modal', { hasText: 'Add keywords' })
            .waitFor({ state: 'detached', timeout: 60_000 }),
      ],
    },
  ];
  const typedIn: Record<string, string> = {
    Pipeline: 'Write it all',
    Analytics: '42',
    'Affiliate import': 'typed-id',
    'Learned rules': 'Open every article with an example.',
    'Content queue': 'stakes | Tent stakes',
    'Keyword research': 'tarp',
  };

  it.each(left)(
    '$what: a save that fails once the user left shows the typed change again as unsaved work, and tells its failure',
    async ({ screen, cmd, press, leave, back, typed, names, close }) => {
      const page = await open(screen);
      const held = await holdCalls(page, cmd);
      await press(page);
      await held.arrived(1);
      await leave(page);
      await held.answer(0, { fails: 'Refused by the test' });
      await page
        .locator('main [data-elsewhere]')
        .getByText(`✗ ${names}: Refused by the test`)
        .waitFor();
      await back(page);
      await expect.poll(() => typed(page), { timeout: 60_000 }).toBe(typedIn[screen]);
      // Unsaved: leaving (closing the window) asks, and Cancel keeps it.
      const [away, there] = close ?? [
        (p: Page) => openScreen(p, 'Dashboard'),
        (p: Page) => () =>
          p.locator('main h1', { hasText: 'Dashboard' }).waitFor({ timeout: 60_000 }),
      ];
      expect(await asks(page, () => away(page), there(page))).toBe(true);
      await answerDiscard(page, 'Cancel');
      await expect.poll(() => typed(page)).toBe(typedIn[screen]);
    },
  );

  it("the article editor's second Save during the first saves what was typed since, and Saved goes once the title changes again", async () => {
    const page = await open('Articles');
    await button(page, 'Open').click();
    const title = field(page, 'Title');
    const saved = page.locator('main').getByText('✓ Saved', { exact: true });
    const held = await holdCalls(page, 'update_article');
    await title.fill('Best tents one');
    await button(page, 'Save').click();
    await held.arrived(1);
    await title.fill('Best tents two');
    await pressBusy(button(page, 'Save'));
    await held.answer(0, 'core');
    await held.answer(1, 'core');
    expect(held.sent().map((s) => (s.article as { title: string }).title)).toEqual([
      'Best tents one',
      'Best tents two',
    ]);
    await saved.waitFor();
    await title.fill('Best tents three');
    await saved.waitFor({ state: 'detached' });
    await ok(writer.core, 'update_article', {
      article: { ...(held.sent()[1].article as object), title: 'Best tents' },
    });
  });

  // [what, screen, language, the command held, how the user types and presses Save, how they
  // leave and come back (with what shows they arrived), the field typed in, what was typed,
  // how they leave again with what shows they arrived]
  interface Back {
    what: string;
    screen: string;
    lang: Lang;
    cmd: string;
    press: (p: Page) => Promise<void>;
    leave: (p: Page) => Promise<unknown>;
    back: (p: Page) => Promise<unknown>;
    typed: (p: Page) => Locator;
    value: string;
    // What the field shows of the stored record.
    stored: string;
    away: [(p: Page) => Promise<unknown>, (p: Page) => () => Promise<unknown>];
  }
  const toDashboardFrom = (lang: Lang): Back['away'] => [
    (p) => openScreen(p, text(lang, 'Dashboard')),
    (p) => () =>
      p.locator('main h1', { hasText: text(lang, 'Dashboard') }).waitFor({ timeout: 60_000 }),
  ];
  const editBeta = (p: Page) =>
    p
      .locator('.site-card', { hasText: 'Beta' })
      .getByRole('button', { name: text('nl', 'Edit') })
      .click();
  const cameBack: Back[] = [
    {
      what: 'Settings',
      screen: 'Settings',
      lang: 'en',
      cmd: 'save_settings',
      press: async (p) => {
        await field(p, 'Serper API key (optional, enables competitor analysis)').fill('back-key');
        await button(p, 'Save').click();
      },
      leave: (p) => openScreen(p, 'Dashboard'),
      back: async (p) => {
        await openScreen(p, 'Settings');
        await field(p, 'Serper API key (optional, enables competitor analysis)').waitFor();
      },
      typed: (p) => field(p, 'Serper API key (optional, enables competitor analysis)'),
      value: 'back-key',
      stored: '',
      away: toDashboardFrom('en'),
    },
    {
      what: 'the article editor',
      screen: 'Articles',
      lang: 'en',
      cmd: 'update_article',
      press: async (p) => {
        await button(p, 'Open').click();
        await field(p, 'Title').fill('Best tents, came back');
        await button(p, 'Save').click();
      },
      leave: async (p) => {
        await button(p, '← Back').click();
        await button(p, 'Open').waitFor();
      },
      back: async (p) => {
        await button(p, 'Open').click();
        await field(p, 'Title').waitFor();
      },
      typed: (p) => field(p, 'Title'),
      value: 'Best tents, came back',
      stored: 'Best tents',
      away: [(p) => button(p, '← Back').click(), (p) => () => button(p, 'Open').waitFor()],
    },
    {
      what: 'Sites → Edit',
      screen: 'Sites',
      lang: 'nl',
      cmd: 'save_site',
      press: async (p) => {
        await editBeta(p);
        await field(p, text('nl', 'Name'), '.modal').fill('Beta back');
        await button(p, text('nl', 'Save'), '.modal').click();
      },
      leave: async (p) => {
        await p.keyboard.press('Escape');
        await windowGone(p)();
      },
      back: async (p) => {
        await editBeta(p);
        await field(p, text('nl', 'Name'), '.modal').waitFor();
      },
      typed: (p) => field(p, text('nl', 'Name'), '.modal'),
      value: 'Beta back',
      stored: 'Beta',
      // The question hides the editor from the accessibility tree while it is open, so only the
      // editor's own window going (hidden or not) shows the user left it.
      away: [
        (p) => p.keyboard.press('Escape'),
        (p) => () =>
          p
            .getByRole('dialog', { includeHidden: true })
            .waitFor({ state: 'detached', timeout: 60_000 }),
      ],
    },
    {
      what: 'Categories',
      screen: 'Categories',
      lang: 'en',
      cmd: 'save_category',
      press: async (p) => {
        await field(p, 'Name').fill('Hammocks');
        await button(p, 'Add').click();
      },
      leave: (p) => openScreen(p, 'Dashboard'),
      back: async (p) => {
        await openScreen(p, 'Categories');
        await field(p, 'Name').waitFor();
      },
      typed: (p) => field(p, 'Name'),
      value: 'Hammocks',
      stored: '',
      away: toDashboardFrom('en'),
    },
    {
      what: 'the ROI settings',
      screen: 'Analytics',
      lang: 'en',
      cmd: 'analytics_set_roi_config',
      press: saveRoi,
      leave: (p) => pickSite(p, 'Beta'),
      back: async (p) => {
        if ((await p.locator('main .roi-settings').count()) === 0) await openScreen(p, 'Analytics');
        await pickSite(p, 'Alpha');
        const roi = p.locator('main .roi-settings');
        if ((await roi.getAttribute('open')) === null) await roi.locator('summary').click();
        await field(p, 'Conversion value').waitFor();
      },
      typed: (p) => field(p, 'Conversion value'),
      value: '42',
      stored: '25',
      away: toDashboardFrom('en'),
    },
    {
      what: "Bol.com's credentials",
      screen: 'Affiliate import',
      lang: 'en',
      cmd: 'affiliate_save_credentials',
      press: saveCredentials('back-id'),
      leave: async (p) => {
        await p.getByLabel(/^Affiliate network/).selectOption('awin');
        await p.getByRole('heading', { name: 'Awin credentials' }).waitFor();
      },
      back: async (p) => {
        if ((await p.getByLabel(/^Affiliate network/).count()) === 0) {
          await openScreen(p, 'Affiliate import');
          await chooseSite(p, 'Alpha');
        }
        await p.getByLabel(/^Affiliate network/).selectOption('bolcom');
        await p.getByRole('heading', { name: 'Bol.com credentials' }).waitFor();
      },
      typed: (p) => field(p, 'Client ID *'),
      value: 'back-id',
      stored: 'stored-id',
      away: toDashboardFrom('en'),
    },
  ];

  it.each(cameBack)(
    '$what ($lang): a save that fails once the user came back shows its values there as unsaved work, and leaving without saving lets them go',
    async ({
      screen,
      lang,
      cmd,
      press,
      leave,
      back,
      typed,
      value,
      stored,
      away: [away, there],
    }) => {
      const page = await open(text(lang, screen), lang);
      const held = await holdCalls(page, cmd);
      await press(page);
      await held.arrived(1);
      await leave(page);
      await back(page);
      await held.answer(0, { fails: 'Refused by the test' });
      await expect.poll(() => typed(page).inputValue()).toBe(value);
      expect(await asks(page, () => away(page), there(page))).toBe(true);
      await answerDiscard(page, 'OK', lang);
      await there(page)();
      // Dropped at the user's word: the next showing has what is stored.
      await back(page);
      await expect.poll(() => typed(page).inputValue()).toBe(stored);
    },
  );

  // [what, screen, the command held, how the user types and presses Save on Alpha, how they
  // choose a site, the load of the site's stored state with its answer, the field typed in,
  // what was typed]
  interface WhileLoading {
    what: string;
    screen: string;
    cmd: string;
    press: (p: Page) => Promise<void>;
    choose: (p: Page, site: string) => Promise<unknown>;
    load: string;
    loaded: unknown;
    typed: (p: Page) => Locator;
    value: string;
  }
  const whileLoading: WhileLoading[] = [
    {
      what: 'the ROI settings',
      screen: 'Analytics',
      cmd: 'analytics_set_roi_config',
      press: saveRoi,
      choose: pickSite,
      load: 'analytics_status',
      loaded: 'core',
      typed: (p) => field(p, 'Conversion value'),
      value: '42',
    },
    {
      what: "Bol.com's credentials",
      screen: 'Affiliate import',
      cmd: 'affiliate_save_credentials',
      press: saveCredentials('while-loading'),
      choose: (p, site) => p.getByRole('combobox', { name: /^Site/ }).selectOption({ label: site }),
      load: 'affiliate_site_state',
      loaded: SITE_STATE,
      typed: (p) => field(p, 'Client ID *'),
      value: 'while-loading',
    },
  ];

  it.each(whileLoading)(
    '$what: a save that fails while the site the user came back to still loads shows its values there once it has loaded',
    async ({ screen, cmd, press, choose, load, loaded, typed, value }) => {
      const page = await open(screen);
      const held = await holdCalls(page, cmd);
      await press(page);
      await held.arrived(1);
      // Alpha's stored state, loaded again once the user is back, waits; Beta's does not.
      const state = await holdCalls(page, load, (args) => args.siteId === writer.siteId);
      await choose(page, 'Beta');
      await expect.poll(() => typed(page).inputValue()).not.toBe(value);
      await choose(page, 'Alpha');
      await state.arrived(1);
      await held.answer(0, { fails: 'Refused by the test' });
      await state.answer(0, loaded);
      await expect.poll(() => typed(page).inputValue()).toBe(value);
      const [away, there] = toDashboardFrom('en');
      expect(await asks(page, () => away(page), there(page))).toBe(true);
    },
  );

  // [what, screen, the command held, how the user types and presses Save, how they leave, what
  // shows they arrived]
  type Asked = [
    string,
    string,
    string,
    (p: Page) => Promise<void>,
    (p: Page) => Promise<unknown>,
    (p: Page) => () => Promise<unknown>,
  ];
  const toDashboard = (p: Page) => openScreen(p, 'Dashboard');
  const onDashboard = (p: Page) => () =>
    p.locator('main h1', { hasText: 'Dashboard' }).waitFor({ timeout: 60_000 });
  const escape = (p: Page) => p.keyboard.press('Escape');
  const asked: Asked[] = [
    [
      'Settings, then the Dashboard',
      'Settings',
      'save_settings',
      async (p) => {
        await field(p, 'Serper API key (optional, enables competitor analysis)').fill('serp-key');
        await button(p, 'Save').click();
      },
      toDashboard,
      onDashboard,
    ],
    [
      'the article editor, then ← Back',
      'Articles',
      'update_article',
      async (p) => {
        await button(p, 'Open').click();
        await field(p, 'Title').fill('Best tents of the year');
        await button(p, 'Save').click();
      },
      (p) => button(p, '← Back').click(),
      (p) => () => button(p, 'Open').waitFor({ timeout: 60_000 }),
    ],
    [
      'the site editor, then Escape',
      'Sites',
      'save_site',
      async (p) => {
        await p
          .locator('.site-card', { hasText: 'Beta' })
          .getByRole('button', { name: 'Edit' })
          .click();
        await field(p, 'Name', '.modal').fill('Beta seven');
        await button(p, 'Save', '.modal').click();
      },
      escape,
      windowGone,
    ],
    [
      'the topic window, then Escape',
      'Topics',
      'save_topic',
      async (p) => {
        await button(p, '+ New topic').click();
        await field(p, 'Name', '.modal').fill('Tarps');
        await button(p, 'Save', '.modal').click();
      },
      escape,
      windowGone,
    ],
    [
      'the template editor, then Escape',
      'Article templates',
      'save_template',
      async (p) => {
        await button(p, '+ New template').click();
        await field(p, 'Name', '.modal').fill('Recipe');
        await button(p, 'Save', '.modal').click();
      },
      escape,
      windowGone,
    ],
    [
      'the brief window, then Escape',
      'Content queue',
      'update_brief',
      async (p) => {
        await p.locator('main .queue-title', { hasText: 'Tarps' }).click();
        await field(p, 'Title', '.modal').fill('Tarps for every trail');
        await button(p, 'Save', '.modal').click();
      },
      escape,
      windowGone,
    ],
    [
      'the Queue Add window, then Escape',
      'Content queue',
      'add_briefs',
      async (p) => {
        await button(p, '+ Add keywords').first().click();
        await field(p, ADD_LINES, '.modal').fill('pegs | Tent pegs');
        await button(p, 'Add to queue', '.modal').click();
      },
      escape,
      windowGone,
    ],
    [
      'a new product page, then Escape',
      'Product pages',
      'product_page_create',
      async (p) => {
        await button(p, '+ New product page').first().click();
        await p
          .locator('.modal')
          .getByLabel(/^Page title/)
          .fill('Best tents');
        await field(p, 'Focus keyword', '.modal').fill('best tents');
        await p
          .locator('.modal')
          .getByLabel(/^Product names/)
          .fill('Trail Tent 2');
        await p
          .locator('.modal')
          .getByLabel(/^Product names/)
          .press('Enter');
        await button(p, 'Create', '.modal').click();
      },
      escape,
      windowGone,
    ],
    [
      'Categories Add, then the Dashboard',
      'Categories',
      'save_category',
      async (p) => {
        await field(p, 'Name').fill('Shelters');
        await button(p, 'Add').click();
      },
      toDashboard,
      onDashboard,
    ],
  ];

  it.each(asked)(
    '%s: nothing asks about what the save has on its way, and no question is open once it is stored',
    async (_what, screen, cmd, press, leave, there) => {
      const page = await open(screen);
      const held = await holdCalls(page, cmd);
      await press(page);
      await held.arrived(1);
      expect(await asks(page, () => leave(page), there(page))).toBe(false);
      await held.answer(0, 'core');
      await waitUntil(
        'no question open',
        () => page.locator('.dialog').count(),
        (n) => n === 0,
      );
    },
  );
});
