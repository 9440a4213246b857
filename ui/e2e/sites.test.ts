import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it, onTestFailed } from 'vitest';
import { startModelStub, type ModelStub } from './modelStub';
import {
  LANGS,
  answerDiscard,
  ok,
  openScreen,
  reopen,
  setLang,
  shot,
  text,
  type Lang,
} from './screens';
import { chromiumForFile, forThisTest, startCore, type Browser, type Core } from './support';
import {
  connectTo,
  makeCertificates,
  startStub,
  type Answer,
  type Certificates,
  type Seen,
  type Stub,
} from './websites';

const HOSTS = ['shop.test', 'www.shop.test', 'moved.test', 'www.moved.test'];

const HOME = `<!doctype html><html><head><title>Pawsome dog food</title>
<meta name="description" content="Dog food and accessories, delivered in the Netherlands.">
<link rel="stylesheet" href="/wp-content/themes/paws/style.css"></head>
<body><h1>Pawsome</h1><p>We sell healthy dog food, treats and accessories for puppies and
older dogs, with practical advice from our own trainers.</p></body></html>`;

const WORDPRESS_KEY = 'pasted-secret-0123456789';

// The user's websites: shop.test runs WordPress with the plug-in, whose article route takes
// the connection test's empty body with the site's key and refuses any other; moved.test sends
// its visitors on to www.moved.test.
function website(req: Seen): Answer {
  if (req.host === 'moved.test')
    return { status: 301, headers: { Location: 'https://www.moved.test/' } };
  if (req.host === 'www.moved.test') return { status: 200, body: '<p>moved</p>' };
  if (req.path === '/') return { status: 200, body: HOME };
  if (req.path === '/wp-json/quillory/v1/health')
    return {
      status: 200,
      headers: { 'Content-Type': 'application/json' },
      body: '{"ok":true,"plugin":"quillory"}',
    };
  if (req.path === '/wp-json/quillory/v1/article' && req.method === 'POST') {
    const ok = req.headers.authorization === `Bearer ${WORDPRESS_KEY}`;
    return {
      status: ok ? 200 : 401,
      headers: { 'Content-Type': 'application/json' },
      body: ok ? '{"plugin":"quillory","status":"ok"}' : '{"code":"quillory_bad_token"}',
    };
  }
  return { status: 404, body: 'Not here' };
}

const LARAVEL_KEY = 'laravel-secret-0123456789abcdef';

// A Laravel receiver: the ingest route takes the site's key as a bearer token.
function receiver(req: Seen): Answer {
  if (req.path !== '/quillory/ingest') return { status: 404 };
  const ok = req.headers.authorization === `Bearer ${LARAVEL_KEY}`;
  return { status: ok ? 422 : 401, body: '{}' };
}

const HELP = 'Open Plugins in WordPress.\n<b>Activate</b> the Quillory plugin.';
const ANSWERS = [
  'Dog food from the site',
  'Dog owners',
  'Traffic',
  'Friendly',
  '',
  '',
  'Food, training',
  '3 a week',
];
const PROPOSAL = {
  summary: 'A friendly dog food shop.\nWritten for new owners.',
  tone_of_voice: {
    formality: 'informal',
    audience_type: 'First-time dog owners',
    writing_style: 'warm',
    tone_descriptors: ['friendly', 'practical'],
    forbidden_words: ['cheap'],
    preferred_vocabulary: ['puppy'],
  },
  extra_instructions: 'Never give medical advice.',
  search_intents: ['informational', 'comparison'],
  cluster_size: { min_articles: 6, max_articles: 12 },
  min_posts_per_day: 2,
  max_posts_per_day: 3,
  total_posts_target: 250,
  review_mode: 'draft',
  categories: [
    { name: 'Food', description: 'What dogs eat' },
    { name: 'Training', description: 'Teaching dogs' },
  ],
};

// One answer per prompt, told apart by the system prompt's opening.
function modelReply(body: Record<string, unknown>): string {
  const prompt = JSON.stringify(body);
  if (prompt.includes('support engineer')) return HELP;
  if (prompt.includes('summarise what a website')) return JSON.stringify({ answers: ANSWERS });
  if (prompt.includes('configure an AI article writer')) return JSON.stringify(PROPOSAL);
  return 'ok';
}

interface SiteRow {
  id: number;
  name: string;
  domain: string;
  webhook_url: string;
  api_key: string;
  min_posts_per_day: number;
  max_posts_per_day: number;
  total_posts_target: number;
  settings: string;
}

describe('the sites screen and the site editor, served', () => {
  const chromium = chromiumForFile();
  let certs: Certificates;
  // The running test's program, page and services, set by `open`.
  let core: Core;
  let browser: Browser;
  let model: ModelStub;
  let site: Stub;
  let laravel: Stub;

  beforeAll(() => {
    certs = makeCertificates(HOSTS);
  });

  afterAll(() => {
    certs?.remove();
  });

  // A program, a website, a receiver and a model of its own for each test, with the sites
  // `names` (on shop.test) saved; the page on Sites.
  async function open(names: string[] = []) {
    const website_ = await startStub(website, certs);
    const laravel_ = await startStub(receiver);
    const model_ = await startModelStub();
    forThisTest({
      stop: () => Promise.all([website_.close(), laravel_.close(), model_.close()]).then(() => {}),
    });
    [site, laravel, model] = [website_, laravel_, model_];
    model.reply = modelReply;
    core = forThisTest(
      await startCore({
        endpoints: { connect_to: connectTo(HOSTS, site), ca_file: certs.ca },
      }),
    );
    await ok(core, 'save_settings', {
      values: {
        text_provider: 'openai',
        openai_api_key: 'sk-sites-1',
        openai_base_url: model.base,
        anthropic_api_key: 'sk-ant-sites-1',
        anthropic_base_url: model.base,
      },
    });
    for (const name of names) await ok(core, 'save_site', { site: { name, domain: 'shop.test' } });
    browser = await chromium.open();
    onTestFailed(async () => {
      console.log(
        await editor()
          .innerText()
          .catch(() => ''),
      );
    });
    await browser.page.goto(core.url);
    await openScreen(browser.page, 'Sites');
    return browser.page;
  }

  const editor = () => browser.page.getByRole('dialog');
  // The control of a labelled field in the editor, found by its label exactly.
  const field = (label: string, tag = 'input'): Locator =>
    editor()
      .locator('.field:visible', { has: browser.page.locator(`.field-label:text-is("${label}")`) })
      .locator(tag);
  const tab = (name: string) => editor().getByRole('tab', { name, exact: false });
  const button = (name: string, exact = true) => editor().getByRole('button', { name, exact });
  const sites = async () => (await ok(core, 'list_sites')) as SiteRow[];
  const paste = (input: Locator, value: string) =>
    input.evaluate((el, v) => {
      const data = new DataTransfer();
      data.setData('text/plain', v);
      el.dispatchEvent(
        new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }),
      );
    }, value);

  // The new-site editor with the domain shop.test checked and the name Pawsome.
  const startPawsome = async () => {
    await browser.page.getByRole('button', { name: '+ Connect site' }).click();
    await field('Domain').fill('shop.test');
    await field('Name').click();
    await editor().getByText('✓ shop.test is online.').waitFor();
    await field('Name').fill('Pawsome');
  };
  // Step 2 filled in for the detected plug-in with a pasted secret, and tested.
  const connectPawsome = async () => {
    await tab('2. Connect').click();
    await button('Help me connect').click();
    await editor()
      .getByText('The Quillory plugin answers on /wp-json/quillory/v1/health', { exact: false })
      .waitFor();
    await field('Paste the secret from your plugin settings (or .env)').fill(
      '  pasted-secret-0123456789  ',
    );
    await button('Fill in the form for me').click();
    await editor()
      .getByText('✓ Connection OK — the site answered and accepted the secret.')
      .waitFor();
  };

  it('cleans a pasted address and checks the domain, and offers the www. host of a redirect', async () => {
    const page = await open();
    await page.getByRole('button', { name: '+ Connect site' }).click();
    await editor().getByText('Connect a website').first().waitFor();
    await editor()
      .getByText('Setting up a website takes about 5 minutes', { exact: false })
      .waitFor();
    const domain = field('Domain');
    await domain.click();
    await paste(domain, 'HTTPS://Shop.Test/blog/post?x=1');
    await expect.poll(() => domain.inputValue()).toBe('shop.test');
    await editor().getByText('✓ shop.test is online.').waitFor();

    await domain.fill('');
    await paste(domain, 'https://moved.test/');
    await editor().getByText('⚠ moved.test redirects to www.moved.test.').waitFor();
    await expect.poll(() => editor().locator('.check-line .amber').count()).toBe(1);
    await shot(page, 'sites-editor-domain-redirect-en');
    await button('Use www.moved.test').click();
    await expect.poll(() => domain.inputValue()).toBe('www.moved.test');
    await editor().getByText('✓ www.moved.test is online.').waitFor();

    // A typed domain is checked when the field is left.
    await domain.fill('shop.test');
    await field('Name').click();
    await editor().getByText('✓ shop.test is online.').waitFor();
    await field('Name').fill('Pawsome');
  });

  it('detects WordPress with the plug-in, fills in the pasted secret and tests at once', async () => {
    const page = await open();
    await startPawsome();
    await tab('2. Connect').click();
    await button('Help me connect').click();
    await editor()
      .getByText(
        'Your website looks like it is built with WordPress. The Quillory plugin or package is already installed.',
      )
      .waitFor();
    await editor()
      .getByText('The Quillory plugin answers on /wp-json/quillory/v1/health', { exact: false })
      .waitFor();
    await expect.poll(() => button('WordPress').getAttribute('aria-pressed')).toBe('true');
    await expect.poll(() => button('Yes').getAttribute('aria-pressed')).toBe('true');
    await shot(page, 'sites-wizard-detected-en');

    const before = site.seen.length;
    await field('Paste the secret from your plugin settings (or .env)').fill(
      '  pasted-secret-0123456789  ',
    );
    await button('Fill in the form for me').click();
    await editor()
      .getByText('✓ Connection OK — the site answered and accepted the secret.')
      .waitFor();
    await expect
      .poll(() => field('Address articles are sent to').inputValue())
      .toBe('https://shop.test/wp-json/quillory/v1/article');
    await expect.poll(() => field('Secret').inputValue()).toBe('pasted-secret-0123456789');
    await editor().getByText('Filled in with your existing secret.', { exact: false }).waitFor();
    const health = site.seen.slice(before).filter((r) => r.path === '/wp-json/quillory/v1/health');
    expect(health.map((r) => r.host)).toEqual(['shop.test']);
    await shot(page, 'sites-editor-connect-en');
  });

  it('explains a failed test with the WordPress hint and the model help as plain text', async () => {
    await open();
    await startPawsome();
    await connectPawsome();
    await field('Address articles are sent to').fill(
      'https://shop.test/blog/wp-json/quillory/v1/article',
    );
    await button('Test the connection').click();
    const message = editor().locator('.test-message');
    await message
      .getByText(
        'WordPress answered 404: the plugin is probably not active, or the address is wrong.',
        { exact: false },
      )
      .waitFor();
    await expect.poll(() => message.textContent()).toMatch(/^✗ .*404.* — WordPress answered 404/);

    // The help comes from the other dialect of the model.
    await ok(core, 'save_settings', { values: { text_provider: 'anthropic' } });
    await button('Ask the AI what is wrong').click();
    const help = editor().locator('.info-box.keep-lines');
    await help.waitFor();
    await expect.poll(() => help.innerText()).toBe(HELP);
    await expect.poll(() => help.locator('b').count()).toBe(0);
    const asked = model.of('/v1/messages').at(-1)!.body as Record<string, unknown>;
    expect(JSON.stringify(asked)).toContain('404');
    await shot(browser.page, 'sites-editor-connect-help-en');
    await ok(core, 'save_settings', { values: { text_provider: 'openai' } });
    await button('Use the suggested address').click();
    await expect
      .poll(() => field('Address articles are sent to').inputValue())
      .toBe('https://shop.test/wp-json/quillory/v1/article');
  });

  it('reads the website into the blank answers and applies the proposal to steps 3 and 4', async () => {
    const page = await open();
    await startPawsome();
    await tab('3. Brand & style').click();
    await button('Start the assistant').click();
    const answer = (n: number) => editor().locator('.field:visible textarea').nth(n);
    await expect.poll(() => button('Create my setup').isDisabled()).toBe(true);
    await answer(0).fill('My own words about the shop');
    await button('Read my website and suggest answers').click();
    // The scan reads several pages before the model answers.
    await expect.poll(() => answer(1).inputValue()).toBe('Dog owners');
    await expect.poll(() => answer(0).inputValue()).toBe('My own words about the shop');
    await expect.poll(() => answer(4).inputValue()).toBe('');
    expect(site.seen.some((r) => r.host === 'shop.test' && r.path === '/')).toBe(true);
    await shot(page, 'sites-brand-questions-en');

    await button('Create my setup').click();
    await editor().getByText('This is what the AI suggests').waitFor();
    const sent = model.of('/v1/chat/completions').at(-1)!.body;
    expect(JSON.stringify(sent)).toContain('My own words about the shop');
    await expect
      .poll(() => editor().locator('.proposal .keep-lines').innerText())
      .toBe(PROPOSAL.summary);
    await editor().locator('.proposal').getByText('First draft').waitFor();
    await editor().getByRole('checkbox', { name: 'Training' }).uncheck();
    await shot(page, 'sites-brand-proposal-en');
    await button('Use this setup').click();
    await editor().getByText('✓ Applied. Everything is filled in', { exact: false }).waitFor();
    await expect.poll(() => field('Audience').inputValue()).toBe('First-time dog owners');
    await expect
      .poll(() => field('Tone descriptors (comma separated)').inputValue())
      .toBe('friendly, practical');
    await editor().getByText('Categories that will be created when you save: Food').waitFor();
    await tab('4. Schedule & strategy').click();
    await expect.poll(() => field('Articles per day (min)').inputValue()).toBe('2');
    await expect.poll(() => field('Articles per day (max)').inputValue()).toBe('3');
    await expect.poll(() => field('Cluster size max (3-50)').inputValue()).toBe('12');
    await expect
      .poll(() => field('Review mode for this site', 'select').inputValue())
      .toBe('draft');
  });

  it('saves the columns and settings and creates the ticked categories', async () => {
    const page = await open();
    await startPawsome();
    await connectPawsome();
    await tab('3. Brand & style').click();
    await button('Start the assistant').click();
    await editor().locator('.field:visible textarea').first().fill('My own words about the shop');
    await button('Create my setup').click();
    await editor().getByText('This is what the AI suggests').waitFor();
    await editor().getByRole('checkbox', { name: 'Training' }).uncheck();
    await button('Use this setup').click();
    await editor().getByText('✓ Applied. Everything is filled in', { exact: false }).waitFor();
    await button('Save').click();
    await editor().waitFor({ state: 'detached' });
    const row = (await sites()).find((s) => s.name === 'Pawsome')!;
    expect(row).toMatchObject({
      domain: 'shop.test',
      webhook_url: 'https://shop.test/wp-json/quillory/v1/article',
      min_posts_per_day: 2,
      max_posts_per_day: 3,
      total_posts_target: 250,
    });
    expect(row.api_key).toMatch(/^•+6789$/);
    const settings = JSON.parse(row.settings);
    expect(settings).toMatchObject({
      review_mode: 'draft',
      search_intents: ['informational', 'comparison'],
      cluster_size: { min_articles: 6, max_articles: 12 },
      writing_prompts: { extra_instructions: 'Never give medical advice.' },
    });
    expect(settings.tone_of_voice.tone_descriptors).toEqual(['friendly', 'practical']);
    expect(settings).not.toHaveProperty('platform');
    const categories = (await ok(core, 'list_categories', { siteId: row.id })) as {
      name: string;
    }[];
    expect(categories.map((c) => c.name)).toEqual(['Food']);
    // The card is there without any event.
    await page.locator('.site-card', { hasText: 'Pawsome' }).getByText('shop.test').waitFor();
  });

  it('asks before Escape or Cancel drops a filled new site, and keeps it on Cancel', async () => {
    const page = await open();
    await startPawsome();
    await connectPawsome();
    await tab('3. Brand & style').click();
    await field('Writing style').fill('Dog owners');
    const question = page.locator('.dialog');
    await page.keyboard.press('Escape');
    await question.getByText('You have unsaved changes. Leave without saving?').waitFor();
    // Escape answers the question, not the editor below it.
    await page.keyboard.press('Escape');
    await question.waitFor({ state: 'detached' });
    await expect.poll(() => field('Writing style').inputValue()).toBe('Dog owners');
    await tab('1. Basics').click();
    await expect.poll(() => field('Name').inputValue()).toBe('Pawsome');

    await button('Cancel').click();
    await answerDiscard(page, 'OK');
    await editor().waitFor({ state: 'detached' });
    expect(await sites()).toEqual([]);
  });

  it('flags step 4 for a minimum above the maximum and blocks Save', async () => {
    const page = await open(['Pawsome']);
    await page
      .locator('.site-card', { hasText: 'Pawsome' })
      .getByRole('button', { name: 'Edit' })
      .click();
    await editor().getByText('Edit Pawsome').waitFor();
    await tab('4. Schedule & strategy').click();
    await field('Articles per day (min)').fill('4');
    await field('Articles per day (max)').fill('2');
    await tab('4. Schedule & strategy ⚠').waitFor();
    await editor().getByText('Fix the red fields first.').waitFor();
    await editor().getByText('✗ The minimum cannot be higher than the maximum.').waitFor();
    await expect.poll(() => button('Save').isDisabled()).toBe(true);
    await shot(page, 'sites-editor-schedule-flagged-en');
    await button('Cancel').click();
    await answerDiscard(page, 'OK');
    await editor().waitFor({ state: 'detached' });
  });

  it('tests a saved site with its stored key, and keeps other keys when WordPress is chosen', async () => {
    const page = await open();
    const others = {
      ga4: { property_id: '123', search_console_url: 'sc-domain:laravel.test' },
      affiliate_apis: { bolcom: { enabled: true } },
      topic_suggestions: [{ name: 'Kept idea' }],
    };
    const id = (await ok(core, 'save_site', {
      site: {
        name: 'Artisan',
        domain: 'laravel.test',
        webhook_url: `${laravel.base}/quillory/ingest`,
        api_key: LARAVEL_KEY,
        settings: JSON.stringify({ platform: 'laravel', ...others }),
      },
    })) as number;
    // Keys of other screens are theirs to write; put them in as those screens would.
    await ok(core, 'analytics_set_roi_config', {
      siteId: id,
      conversionValue: 30,
      costPerArticle: 0.1,
      costPerPillar: 0.3,
      currency: 'USD',
    });
    await reopen(page, 'Sites');
    await page
      .locator('.site-card', { hasText: 'Artisan' })
      .getByRole('button', { name: 'Edit' })
      .click();
    await tab('2. Connect').click();
    await expect.poll(() => field('Secret').inputValue()).toMatch(/^•+cdef$/);
    await expect.poll(() => button('Copy').isDisabled()).toBe(true);
    await editor()
      .getByText('This secret is short', { exact: false })
      .waitFor({ state: 'detached' });
    await button('Test the connection').click();
    await editor()
      .getByText('✓ Connection OK — the site answered and accepted the secret.')
      .waitFor();
    expect(laravel.seen.at(-1)!.headers.authorization).toBe(`Bearer ${LARAVEL_KEY}`);

    await editor().locator('.choice-card', { hasText: 'The most complete option' }).click();
    await button('Use the suggested address').first().click();
    await tab('4. Schedule & strategy').click();
    await editor().getByText('Return on investment (optional)').click();
    await expect.poll(() => field('ROI: currency').inputValue()).toBe('USD');
    await field('ROI: cost per pillar').fill('0.5');
    await button('Save').click();
    await editor().waitFor({ state: 'detached' });
    const row = (await sites()).find((s) => s.id === id)!;
    const settings = JSON.parse(row.settings);
    expect(settings).not.toHaveProperty('platform');
    expect(settings).toMatchObject(others);
    expect(settings.roi_config).toEqual({
      conversion_value: 30,
      cost_per_article: 0.1,
      cost_per_pillar: 0.5,
      currency: 'USD',
    });
    expect(row.webhook_url).toBe('https://laravel.test/wp-json/quillory/v1/article');
    // The mask left in the field kept the stored key.
    expect(row.api_key).toMatch(/^•+cdef$/);
  });

  it('shows the optimise buttons only with pending briefs, and removes a site after asking', async () => {
    const page = await open(['Pawsome']);
    const id = (await ok(core, 'save_site', {
      site: { name: 'Kennel', domain: 'kennel.test' },
    })) as number;
    await ok(core, 'add_briefs', {
      siteId: id,
      lines: 'Puppy food',
      articleType: 'general',
      contentIntent: 'informational',
      schedule: false,
    });
    const [brief] = (await ok(core, 'list_briefs', { status: null, siteId: id, search: null })) as {
      id: number;
    }[];
    // A pending brief without a focus keyword has nothing to optimise.
    await ok(core, 'update_brief', {
      id: brief.id,
      title: 'Puppy food',
      focusKeyword: '',
      secondaryKeywords: [],
      instructions: '',
    });
    await reopen(page, 'Sites');
    const kennel = page.locator('.site-card', { hasText: 'Kennel' });
    await kennel.getByText('0 articles · 1 queued').waitFor();
    await kennel.getByRole('button', { name: 'Optimise keywords' }).click();
    await kennel.getByText('✗ No pending briefs to optimise').waitFor();
    await expect
      .poll(() =>
        page.locator('.site-card', { hasText: 'Pawsome' }).getByRole('button').allTextContents(),
      )
      .toEqual(['Edit', 'Remove']);

    await kennel.getByRole('button', { name: 'Remove' }).click();
    await page.locator('.dialog').getByText('Remove Kennel?').waitFor();
    await page.locator('.dialog').getByRole('button', { name: 'Cancel' }).click();
    await kennel.waitFor();
    await kennel.getByRole('button', { name: 'Remove' }).click();
    await page.locator('.dialog').getByRole('button', { name: 'OK' }).click();
    await kennel.waitFor({ state: 'detached' });
    expect((await sites()).map((s) => s.name)).not.toContain('Kennel');
  });

  const openNew = async (page: Page, lang: Lang) => {
    await page.getByRole('button', { name: text(lang, '+ Connect site') }).click();
    await editor().getByText(text(lang, 'Connect a website')).first().waitFor();
  };

  it.each(LANGS)('shows the screen, the steps and the assistants in %s', async (lang) => {
    const page = await open(['Pawsome']);
    await setLang(page, lang);
    await page.reload();
    await openScreen(page, text(lang, 'Sites'));
    await page.getByRole('heading', { name: text(lang, 'Sites') }).waitFor();
    await page
      .locator('.site-card', { hasText: 'Pawsome' })
      .getByText(text(lang, '{n} articles', { n: 0 }))
      .waitFor();
    await shot(page, `sites-screen-${lang}`);

    await openNew(page, lang);
    const steps = ['Basics', 'Connect', 'Brand & style', 'Schedule & strategy', 'Translations'];
    await editor()
      .getByText(
        text(
          lang,
          'Setting up a website takes about 5 minutes: 1) basics, 2) connect it, 3) describe your brand, 4) choose a schedule. Not sure what to fill in? In step 3 the AI can ask you a few questions and fill in steps 3 and 4 for you.',
        ),
      )
      .waitFor();
    await field(text(lang, 'Domain')).fill('Bad Domain');
    await editor()
      .getByText(`✗ ${text(lang, 'A domain has no spaces.')}`)
      .waitFor();
    await shot(page, `sites-editor-1-basics-${lang}`);
    await field(text(lang, 'Domain')).fill('');

    for (const [i, step] of steps.entries()) {
      if (i === 0) continue;
      await tab(`${i + 1}. ${text(lang, step)}`).click();
      if (i === 1) {
        await editor().getByText(text(lang, 'Which platform is your website built on?')).waitFor();
        await button(text(lang, 'Help me connect')).click();
        await editor()
          .getByText(
            `✗ ${text(lang, 'Fill in the domain in step 1 first, then I can look at your website.')}`,
          )
          .waitFor();
        await button(text(lang, 'Go to step 1')).waitFor();
        await shot(page, `sites-editor-2-connect-${lang}`);
        await editor()
          .getByRole('button', { name: text(lang, 'Close'), exact: true })
          .last()
          .click();
        await editor()
          .locator('.choice-card', { hasText: text(lang, 'Custom API') })
          .click();
        await editor().getByText(text(lang, 'How your API receives articles')).waitFor();
        await shot(page, `sites-editor-2-custom-${lang}`);
      }
      if (i === 2) {
        await button(text(lang, 'Start the assistant')).click();
        await editor().getByText(text(lang, 'A few questions')).waitFor();
        await shot(page, `sites-editor-3-brand-${lang}`);
        await button(text(lang, 'Cancel')).first().click();
        await editor().getByText(text(lang, 'Tone descriptors (comma separated)')).waitFor();
      }
      if (i === 3) await editor().getByText(text(lang, 'Search intents to cover')).waitFor();
      if (i === 4) {
        await button(text(lang, '+ Add language version')).click();
        await editor().getByText(text(lang, 'Plugin secret')).waitFor();
      }
      await shot(page, `sites-editor-${i + 1}-${lang}`);
    }
    await button(text(lang, 'Cancel')).first().click();
    await answerDiscard(page, 'OK', lang);
    await editor().waitFor({ state: 'detached' });
  });
  it.each(LANGS)("shows the wizard's detection and proposal panels in %s", async (lang) => {
    const page = await open();
    await setLang(page, lang);
    await page.reload();
    await openScreen(page, text(lang, 'Sites'));
    await openNew(page, lang);
    await field(text(lang, 'Domain')).fill('shop.test');
    await field(text(lang, 'Name')).click();
    await editor()
      .getByText(`✓ ${text(lang, '{domain} is online.', { domain: 'shop.test' })}`)
      .waitFor();
    await tab(`2. ${text(lang, 'Connect')}`).click();
    await button(text(lang, 'Help me connect')).click();
    await editor()
      .getByText(
        text(lang, 'Your website looks like it is built with {platform}.', {
          platform: 'WordPress',
        }),
        {
          exact: false,
        },
      )
      .waitFor();
    await editor()
      .getByText(text(lang, 'The Quillory plugin answers on /wp-json/quillory/v1/health'), {
        exact: false,
      })
      .waitFor();
    await shot(page, `sites-wizard-detected-${lang}`);

    await tab(`3. ${text(lang, 'Brand & style')}`).click();
    await button(text(lang, 'Start the assistant')).click();
    await editor().locator('.field:visible textarea').first().fill('Dog food');
    await button(text(lang, 'Create my setup')).click();
    await editor().getByText(text(lang, 'This is what the AI suggests')).waitFor();
    await editor().locator('.proposal').getByText(text(lang, 'First draft')).waitFor();
    await shot(page, `sites-brand-proposal-${lang}`);
    await editor()
      .getByRole('button', { name: text(lang, 'Cancel'), exact: true })
      .last()
      .click();
    await answerDiscard(page, 'OK', lang);
    await editor().waitFor({ state: 'detached' });
  });
});
