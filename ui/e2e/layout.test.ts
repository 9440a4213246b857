import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { seriousViolations } from './axe';
import { startModelStub, type ModelStub } from './modelStub';
import { LANGS, ok, setLang, shot, text, type Lang } from './screens';
import {
  chromiumForFile,
  siteBriefs,
  startCore,
  waitUntil,
  writeBrief,
  type Core,
} from './support';

// Every screen and window with realistic data, at the window's smallest size and at its
// first one, in each language: nothing may leave the window or its parent's box, no label
// may spill out of its button, and axe finds nothing serious.

const SIZES: [number, number][] = [
  [960, 640],
  [1280, 800],
];

// Named so that the first site by name, which the per-site screens open on, has the data.
const SITES: [string, string][] = [
  ['Aventura en la Cocina', 'es'],
  ['Buitenleven en Tuinieren', 'nl'],
  ['Camping Gear Reviews', 'en'],
];
const TOPIC = 'Dutch oven cooking outdoors';
const ARTICLE_TITLE = 'The complete guide to choosing a dutch oven for campfire cooking';

const plan = JSON.stringify({
  pillar: {
    title: 'Dutch oven guide',
    focus_keyword: 'dutch oven',
    content_intent: 'informational',
  },
  cluster_articles: [
    { title: 'Dutch oven recipes for beginners', focus_keyword: 'dutch oven recipes' },
    { title: 'Best dutch ovens compared', focus_keyword: 'best dutch oven' },
  ],
});
const article = JSON.stringify({
  title: ARTICLE_TITLE,
  content: `<h2>Why cast iron</h2><p>${'Cast iron keeps an even heat over coals. '.repeat(40)}</p>`,
  meta_title: 'Choosing a dutch oven',
  meta_description: 'What to look for in a dutch oven for the campfire.',
  excerpt: '',
  faq_items: [{ question: 'Which size?', answer: 'Twelve inches for four people.' }],
});

const BRIEF_LINES = Array.from(
  { length: 17 },
  (_, i) =>
    `campfire recipe ${i + 1} | Easy campfire recipes for a long weekend with friends, part ${i + 1}`,
).join('\n');

// What breaks the layout as the page draws it now: elements of the main area and of open
// windows outside the window or outside their parent's box, buttons whose text spills out.
// A parent that clips or scrolls its content is allowed to hold more than it shows.
function layoutProblems(): string[] {
  const problems: string[] = [];
  const vw = document.documentElement.clientWidth;
  const name = (el: Element) => {
    const classes = typeof el.className === 'string' ? el.className.trim() : '';
    const words = (el.textContent ?? '').trim().replace(/\s+/g, ' ').slice(0, 40);
    return `${el.tagName.toLowerCase()}${classes ? `.${classes.split(/\s+/).join('.')}` : ''} "${words}"`;
  };
  const clips = (el: Element) => {
    const s = getComputedStyle(el);
    return s.overflowX !== 'visible' || s.overflowY !== 'visible';
  };
  const clippedAway = (el: Element) => {
    for (let e: Element | null = el; e; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.clipPath === 'inset(50%)' || s.clip === 'rect(0px, 0px, 0px, 0px)') return true;
    }
    return false;
  };
  const main = document.querySelector('main')!;
  if (main.scrollWidth > main.clientWidth + 1) problems.push('the main area scrolls sideways');
  const roots = [
    main,
    ...document.querySelectorAll('[role=dialog], [role=alertdialog], [role=menu]'),
  ];
  for (const root of roots) {
    for (const el of [root, ...root.querySelectorAll('*')]) {
      if (!(el instanceof HTMLElement) || el instanceof HTMLOptionElement) continue;
      const r = el.getBoundingClientRect();
      const style = getComputedStyle(el);
      // Closed details keep boxes for their hidden content; those are not drawn. Neither is what
      // sits in a box clipped to nothing (the visually hidden inputs of a date field).
      if (
        r.width === 0 ||
        r.height === 0 ||
        !el.checkVisibility({ visibilityProperty: true }) ||
        clippedAway(el)
      )
        continue;
      if (r.left < -0.5 || r.right > vw + 0.5)
        problems.push(
          `${name(el)} leaves the window (${Math.round(r.left)} to ${Math.round(r.right)})`,
        );
      // A parent laid out as `display: contents` has no box: its children sit in the next one up.
      let parent = el.parentElement;
      while (parent && parent !== root && getComputedStyle(parent).display === 'contents')
        parent = parent.parentElement;
      const free = style.position === 'fixed' || style.position === 'absolute';
      if (el !== root && parent && !free && !clips(parent)) {
        const p = parent.getBoundingClientRect();
        if (
          r.left < p.left - 1 ||
          r.right > p.right + 1 ||
          r.top < p.top - 1 ||
          r.bottom > p.bottom + 1
        )
          problems.push(`${name(el)} lies outside ${name(parent)}`);
      }
      // A footer stuck to the bottom covers what scrolls under it: its scroller keeps at least
      // its height free, or a control the focus moves to can end up hidden under it.
      if (style.position === 'sticky' && style.bottom === '0px') {
        let scroller = el.parentElement;
        while (scroller && !/auto|scroll/.test(getComputedStyle(scroller).overflowY))
          scroller = scroller.parentElement;
        const room = scroller ? parseFloat(getComputedStyle(scroller).scrollPaddingBottom) || 0 : 0;
        if (r.height > room)
          problems.push(
            `${name(el)} is ${Math.round(r.height)}px high; its scroller keeps ${room}`,
          );
      }
      if (
        el.matches('button, .button, [role=tab], [role=menuitem]') &&
        (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1)
      )
        problems.push(`the text of ${name(el)} spills out of it`);
    }
  }
  return problems;
}

interface Status {
  status: string;
}

interface View {
  name: string;
  show: (page: Page, lang: Lang) => Promise<void>;
}

describe('every screen and window at the smallest window size', () => {
  const chromium = chromiumForFile();
  // The data no test changes: the tests share one program.
  let core: Core;
  let stub: ModelStub;

  // A page of its own, in `lang`, with the screens of its sidebar.
  async function open(lang: Lang = 'en') {
    const browser = await chromium.open();
    const { page } = browser;
    await page.goto(core.url);
    if (lang !== 'en') {
      await setLang(page, lang);
      await page.reload();
    }
    await page.locator('main h1').waitFor();
    const screenIds = await page
      .locator('.nav-item')
      .evaluateAll((items) => items.map((item) => (item as HTMLElement).dataset.screen ?? ''));
    return { browser, page, screenIds };
  }

  beforeAll(async () => {
    stub = await startModelStub();
    core = await startCore();
    await ok(core, 'save_settings', {
      values: {
        text_provider: 'anthropic',
        anthropic_api_key: 'ak-layout-1',
        anthropic_base_url: stub.base,
        review_mode: 'draft',
        keyword_topup: '0',
      },
    });
    const ids: number[] = [];
    for (const [name, language] of SITES) {
      const id = (await ok(core, 'save_site', {
        site: { name, domain: `${name.split(' ')[0].toLowerCase()}.test`, language },
      })) as number;
      ids.push(id);
      for (const category of ['Recipes and techniques', 'Equipment reviews', 'Travel'])
        await ok(core, 'save_category', {
          category: { site_id: id, name: category, description: '' },
        });
    }
    const site = ids[0];

    stub.reply = () => plan;
    const topic = (await ok(core, 'save_topic', {
      topic: { site_id: site, name: TOPIC, keywords: ['dutch oven', 'campfire cooking'] },
    })) as number;
    await ok(core, 'topic_generate_cluster', { id: topic, fromSuggestions: false });
    await waitUntil(
      'the plan of the topic',
      async () => ((await ok(core, 'get_topic', { id: topic })) as Status).status,
      (status) => status === 'generated',
    );

    // The plan's three briefs, its pillar written (the model names the article), and
    // seventeen typed ones: twenty rows.
    stub.reply = () => article;
    await ok(core, 'save_pipeline', {
      kind: 'article',
      siteId: site,
      steps: [{ id: 'write', type: 'write', label: 'Write the article', enabled: true }],
    });
    // Written twice, as after a rewrite: its log runs longer than its box.
    const pillar = (await siteBriefs(core, site)).find((b) => b.title === 'Dutch oven guide')!;
    await writeBrief(core, pillar);
    await writeBrief(core, pillar);
    await ok(core, 'add_briefs', {
      siteId: site,
      lines: BRIEF_LINES,
      articleType: 'general',
      contentIntent: 'commercial_hard',
      schedule: true,
      templateId: null,
    });
  }, 300_000);

  afterAll(async () => {
    await core?.stop();
    await stub?.close();
  });

  // A fresh screen: another one first, since choosing the current entry keeps its state.
  async function fresh(page: Page, id: string): Promise<void> {
    for (let i = 0; i < 3 && (await page.locator('[role=dialog], [role=alertdialog]').count()); i++)
      await page.keyboard.press('Escape');
    await page
      .locator(`.nav-item[data-screen="${id === 'dashboard' ? 'settings' : 'dashboard'}"]`)
      .click();
    await page.locator(`.nav-item[data-screen="${id}"]`).click();
    await page.locator('main h1').first().waitFor();
  }

  // What shows that a screen has its data.
  const loaded: Record<string, (page: Page) => Promise<void>> = {
    sites: (page) => page.getByText(SITES[0][0]).first().waitFor(),
    topics: (page) => page.getByText(TOPIC).first().waitFor(),
    articles: (page) => page.getByText(ARTICLE_TITLE).first().waitFor(),
    queue: (page) =>
      expect.poll(() => page.locator('.queue-row').count(), { timeout: 30_000 }).toBe(20),
  };

  const dialog = (page: Page) => page.getByRole('dialog');
  // Opens a window by a click on its button. Under load a click has once opened nothing (seen
  // on "Add step" after another window had just closed): here the window's layout is what is
  // checked, so the click is repeated until the window shows; the screens' own tests check the
  // buttons.
  async function opens(page: Page, button: Locator): Promise<void> {
    await vi.waitFor(
      async () => {
        if ((await dialog(page).count()) === 0) await button.click();
        await dialog(page).waitFor({ timeout: 10_000 });
      },
      { timeout: 60_000, interval: 100 },
    );
  }
  const views = (screenIds: string[]): View[] => [
    ...screenIds.map((id) => ({
      name: id,
      show: async (page: Page) => {
        await fresh(page, id);
        await loaded[id]?.(page);
      },
    })),
    {
      name: 'editor',
      show: async (page, lang) => {
        await fresh(page, 'articles');
        await page
          .getByRole('button', { name: text(lang, 'Open'), exact: true })
          .first()
          .click();
        await page.locator('.rte-area').getByText('Cast iron', { exact: false }).first().waitFor();
      },
    },
    {
      name: 'editor-menu',
      show: async (page, lang) => {
        await fresh(page, 'articles');
        await page
          .getByRole('button', { name: text(lang, 'Open'), exact: true })
          .first()
          .click();
        await page.getByRole('button', { name: text(lang, 'More actions'), exact: true }).click();
        await page
          .getByRole('menuitem', { name: text(lang, 'Send as draft to WordPress') })
          .waitFor();
      },
    },
    {
      name: 'site-editor',
      show: async (page, lang) => {
        await fresh(page, 'sites');
        await page
          .getByRole('button', { name: text(lang, 'Edit'), exact: true })
          .first()
          .click();
        await dialog(page).getByRole('tab').first().waitFor();
      },
    },
    {
      name: 'new-site',
      show: async (page, lang) => {
        await fresh(page, 'sites');
        await page.getByRole('button', { name: text(lang, '+ Connect site') }).click();
        await dialog(page).getByRole('tab').first().waitFor();
      },
    },
    {
      name: 'topic',
      show: async (page, lang) => {
        await fresh(page, 'topics');
        await page
          .getByRole('button', { name: text(lang, 'Open'), exact: true })
          .first()
          .click();
        await dialog(page)
          .getByRole('button', { name: text(lang, 'Save'), exact: true })
          .waitFor();
      },
    },
    {
      name: 'queue-add',
      show: async (page, lang) => {
        await fresh(page, 'queue');
        await page.getByRole('button', { name: text(lang, '+ Add keywords') }).click();
        await dialog(page)
          .getByRole('button', { name: text(lang, 'Add to queue') })
          .waitFor();
      },
    },
    {
      name: 'brief',
      show: async (page, lang) => {
        await fresh(page, 'queue');
        await loaded.queue(page);
        await page.getByRole('button', { name: 'Dutch oven guide', exact: true }).click();
        await dialog(page).getByText(text(lang, 'Pipeline log')).waitFor();
        await dialog(page).locator('.log-box > div').first().waitFor();
      },
    },
    {
      name: 'cluster',
      show: async (page, lang) => {
        await fresh(page, 'clusters');
        await page
          .getByRole('button', { name: text(lang, 'Open'), exact: true })
          .first()
          .click();
        await dialog(page)
          .getByRole('button', { name: text(lang, 'Apply') })
          .waitFor();
      },
    },
    {
      name: 'template',
      show: async (page, lang) => {
        await fresh(page, 'templates');
        await opens(page, page.getByRole('button', { name: text(lang, '+ New template') }));
      },
    },
    {
      name: 'pipeline-add',
      show: async (page, lang) => {
        await fresh(page, 'pipeline');
        await opens(page, page.getByRole('button', { name: text(lang, 'Add step'), exact: true }));
      },
    },
    {
      name: 'product-page',
      show: async (page, lang) => {
        await fresh(page, 'products');
        await opens(
          page,
          page.getByRole('button', { name: text(lang, '+ New product page') }).first(),
        );
      },
    },
    {
      name: 'integrations-custom',
      show: async (page, lang) => {
        await fresh(page, 'integrations');
        await page.getByRole('tab', { name: text(lang, 'Custom API'), exact: true }).click();
        await page.locator('.code-block').first().waitFor();
      },
    },
    {
      name: 'confirm',
      show: async (page, lang) => {
        await fresh(page, 'articles');
        await page
          .getByRole('button', { name: text(lang, 'Delete {title}', { title: ARTICLE_TITLE }) })
          .click();
        await page.getByRole('alertdialog').waitFor();
      },
    },
  ];

  it('knows every screen of the sidebar', async () => {
    const { screenIds } = await open();
    expect(screenIds).toHaveLength(18);
  });

  it.each(LANGS)(
    'in %s, nothing leaves its box at the smallest window size, nor at the first one',
    async (lang) => {
      const { browser, page, screenIds } = await open(lang);
      const found: string[] = [];
      for (const [width, height] of SIZES) {
        await page.setViewportSize({ width, height });
        for (const view of views(screenIds)) {
          await view.show(page, lang);
          // Data and fonts settle after the first paint; the layout must hold once they have.
          await expect
            .poll(() => page.evaluate(layoutProblems))
            .toEqual([])
            .catch(() => {});
          found.push(
            ...(await page.evaluate(layoutProblems)).map((p) => `${view.name} ${width}: ${p}`),
          );
          await shot(page, `layout-${view.name}-${width}x${height}-${lang}`);
        }
      }
      expect(found).toEqual([]);
      expect(browser.errors).toEqual([]);
    },
    600_000,
  );

  it('the layout check reports a box wider than its parent, a label wider than its button and a footer higher than its room', async () => {
    const { page } = await open();
    await fresh(page, 'dashboard');
    await page.evaluate(() => {
      const wide = document.createElement('div');
      wide.style.width = '3000px';
      wide.style.height = '4px';
      const button = document.createElement('button');
      button.className = 'button';
      button.style.width = '40px';
      button.style.whiteSpace = 'nowrap';
      button.style.overflow = 'hidden';
      button.textContent = 'A label far too long for its button';
      const footer = document.createElement('div');
      footer.style.cssText = 'position: sticky; bottom: 0; height: 200px';
      document.querySelector('main .page')!.append(wide, button, footer);
    });
    await expect
      .poll(() => page.evaluate(layoutProblems))
      .toEqual(
        expect.arrayContaining([
          'the main area scrolls sideways',
          expect.stringMatching(/^div "" leaves the window/),
          expect.stringMatching(/^div "" lies outside div.page/),
          expect.stringMatching(/^the text of button.button "A label/),
          expect.stringMatching(/^div "" is 200px high; its scroller keeps/),
        ]),
      );
  });

  it('at twice the font size the header buttons grow around their labels', async () => {
    const { page } = await open();
    await page.setViewportSize({ width: 1280, height: 800 });
    await fresh(page, 'queue');
    await page.evaluate(() => (document.documentElement.style.fontSize = '30px'));
    await expect
      .poll(() =>
        page
          .locator('.page-actions .button')
          .evaluateAll((buttons) =>
            buttons
              .filter(
                (b) => b.scrollHeight > b.clientHeight + 1 || b.scrollWidth > b.clientWidth + 1,
              )
              .map((b) => b.textContent),
          ),
      )
      .toEqual([]);
    await expect
      .poll(() => page.locator('.page-actions .button').first().textContent())
      .toBe('+ Add keywords');
  });

  it('leads past the sidebar with the first Tab and reads notices from one region', async () => {
    const { page } = await open();
    await page.keyboard.press('Tab');
    const skip = page.getByRole('link', { name: 'Skip to main content' });
    await expect.poll(() => skip.evaluate((el) => el === document.activeElement)).toBe(true);
    await expect.poll(async () => (await skip.boundingBox())?.y).toBeGreaterThanOrEqual(0);
    await page.keyboard.press('Enter');
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('main');

    // The region is there before any notice, and the notice itself is no second region.
    const live = page.locator('[data-live-region]');
    await expect.poll(() => live.getAttribute('aria-live')).toBe('polite');
    await fresh(page, 'articles');
    await page.getByRole('button', { name: 'Open', exact: true }).first().click();
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await expect.poll(() => live.textContent()).toBe('✓ Saved');
    await expect.poll(() => page.getByRole('status').count()).toBe(1);
  });

  it('in a narrow window a queue row keeps its main action and offers the rest in its menu', async () => {
    const { page } = await open();
    await page.setViewportSize({ width: 960, height: 640 });
    await fresh(page, 'queue');
    await loaded.queue(page);
    const row = page
      .locator('li.queue-row')
      .filter({ has: page.getByRole('button', { name: 'Dutch oven guide', exact: true }) });
    await row.getByRole('button', { name: 'Approve', exact: true }).waitFor();
    for (const hidden of ['Rewrite', 'Reject', 'Article'])
      await expect
        .poll(() => row.getByRole('button', { name: hidden, exact: true }).count())
        .toBe(0);
    await row.getByRole('button', { name: 'More actions: Dutch oven guide' }).click();
    await expect
      .poll(() => page.getByRole('menuitem').allTextContents())
      .toEqual(['Rewrite', 'Reject', 'Article', 'Delete']);
    await page.getByRole('menuitem', { name: 'Article' }).click();
    await page.getByRole('heading', { name: 'Edit article' }).waitFor();

    await page.setViewportSize({ width: 1280, height: 800 });
    await fresh(page, 'queue');
    await row.getByRole('button', { name: 'Rewrite', exact: true }).waitFor();
    await expect.poll(() => row.getByRole('button', { name: /^More actions/ }).count()).toBe(0);
  });

  it('axe, as run here, reports a button without a name', async () => {
    const { page } = await open();
    await fresh(page, 'dashboard');
    await page.evaluate(() =>
      document.querySelector('main h1')!.after(document.createElement('button')),
    );
    expect((await seriousViolations(page)).some((v) => v.startsWith('button-name:'))).toBe(true);
  });

  it('axe finds nothing serious on any screen or window, at either size', async () => {
    const { page, screenIds } = await open();
    const found: string[] = [];
    // What scrolls depends on the size: a code line scrolls sideways only in a narrow window.
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      for (const view of views(screenIds)) {
        await view.show(page, 'en');
        found.push(...(await seriousViolations(page)).map((v) => `${view.name} ${width}: ${v}`));
      }
    }
    expect(found).toEqual([]);
  }, 900_000);
});
