import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { seriousViolations } from './axe';
import { LANGS, addSite, ok, openScreen, setLang, text, type Lang } from './screens';
import { openBrowser, startCore, type Browser, type Core } from './support';

// What a new user meets on a first tour: where a screen opens, which values Settings takes,
// whether a window's buttons are in reach on a small screen, what axe says, which times show.
// Every test starts its own core and browser.

const WAIT = { timeout: 30_000 };

async function withApp(run: (core: Core, browser: Browser) => Promise<void>): Promise<void> {
  const core = await startCore();
  let browser: Browser | null = null;
  try {
    browser = await openBrowser();
    await run(core, browser);
    expect(browser.errors).toEqual([]);
  } finally {
    await browser?.close();
    await core.stop();
  }
}

async function addBriefs(core: Core, siteId: number, lines: string[]): Promise<void> {
  await ok(core, 'add_briefs', {
    siteId,
    lines: lines.join('\n'),
    articleType: 'general',
    contentIntent: 'informational',
    schedule: false,
    templateId: null,
  });
}

async function showIn(page: Page, core: Core, lang: Lang): Promise<void> {
  await page.goto(core.url);
  await setLang(page, lang);
  await page.reload();
  await page.locator('main h1').waitFor(WAIT);
}

type Box = Awaited<ReturnType<Locator['boundingBox']>>;

// A box fully inside the window of the page.
async function inReach(page: Page, target: Locator): Promise<void> {
  const { width, height } = page.viewportSize()!;
  await expect
    .poll(() => target.boundingBox())
    .toSatisfy(
      (box: Box) =>
        box !== null &&
        box.x >= 0 &&
        box.y >= 0 &&
        box.x + box.width <= width &&
        box.y + box.height <= height,
    );
}

// The footer's buttons all in reach, side by side with room between them, at the right.
async function footerInReach(page: Page, names: string[]): Promise<void> {
  const dialog = page.getByRole('dialog');
  const buttons = names.map((name) => dialog.getByRole('button', { name, exact: true }));
  for (const button of buttons) await inReach(page, button);
  await expect
    .poll(async () => {
      const boxes = await Promise.all(buttons.map(async (b) => (await b.boundingBox())!));
      const window = (await dialog.boundingBox())!;
      const last = boxes[boxes.length - 1];
      return {
        gaps: boxes.slice(1).map((box, i) => box.x - (boxes[i].x + boxes[i].width) >= 4),
        rightMargin: window.x + window.width - (last.x + last.width) < 40,
      };
    })
    .toEqual({ gaps: buttons.slice(1).map(() => true), rightMargin: true });
}

// Tab from the control that has the focus until the focus reaches the sticky footer of its
// page or window: no control on the way is under that footer or above the top of the screen.
// Gives the number of controls passed.
async function tabClearOfFooter(page: Page): Promise<number> {
  const focused = () =>
    page.evaluate(() => {
      const control = document.activeElement as HTMLElement;
      const footer = control
        .closest('.modal, .page')
        ?.querySelector('.page-footer, .modal-footer')
        ?.getBoundingClientRect();
      const box = control.getBoundingClientRect();
      const inFooter = control.closest('.page-footer, .modal-footer') !== null;
      return {
        name: control.getAttribute('aria-label') ?? control.outerHTML.slice(0, 120),
        inFooter,
        clear: inFooter || (footer !== undefined && box.bottom <= footer.top && box.top >= 0),
      };
    });
  for (let passed = 0; passed < 300; passed++) {
    await page.keyboard.press('Tab');
    // The focused control is scrolled into view: its place settles after the press.
    await expect.poll(focused).toMatchObject({ clear: true });
    if ((await focused()).inFooter) return passed;
  }
  throw new Error('the focus never reached the footer');
}

describe('a first tour', () => {
  it('opens every screen at its top, however far the last one was scrolled', async () => {
    await withApp(async (core, { page }) => {
      const site = await addSite(core, 'Tuin');
      await addBriefs(
        core,
        site,
        Array.from({ length: 40 }, (_, i) => `zoekwoord ${i + 1}`),
      );
      await page.setViewportSize({ width: 960, height: 640 });
      await showIn(page, core, 'en');
      await openScreen(page, 'Content queue');
      await page.getByRole('button', { name: 'zoekwoord 40', exact: true }).waitFor(WAIT);
      const main = page.locator('main');
      await main.evaluate((m) => m.scrollTo(0, m.scrollHeight));
      await expect.poll(() => main.evaluate((m) => m.scrollTop), WAIT).toBeGreaterThan(500);

      await openScreen(page, 'Settings');
      const title = page.getByRole('heading', { name: 'Settings', level: 1 });
      await title.waitFor(WAIT);
      await expect.poll(() => main.evaluate((m) => m.scrollTop)).toBe(0);
      await inReach(page, title);
      const save = page.getByRole('button', { name: 'Save', exact: true });
      await inReach(page, save);
      // The last setting, scrolled to, still has Save in reach.
      await main.evaluate((m) => m.scrollTo(0, m.scrollHeight));
      const last = page.getByRole('switch', { name: /Automatically send finished articles/ });
      await expect.poll(() => last.boundingBox().then((b) => b!.y < 640), WAIT).toBe(true);
      await inReach(page, last);
      await inReach(page, save);
    });
  });

  it('shows the limits in Settings and stores nothing outside them', async () => {
    await withApp(async (core, { page }) => {
      await showIn(page, core, 'en');
      await openScreen(page, 'Settings');
      const threshold = page.getByRole('spinbutton', { name: 'Quality threshold (0-100)' });
      const references = page.getByRole('spinbutton', {
        name: 'External references per article (0-2)',
      });
      await threshold.waitFor(WAIT);
      await expect.poll(() => threshold.getAttribute('min')).toBe('0');
      await expect.poll(() => threshold.getAttribute('max')).toBe('100');
      await expect.poll(() => references.getAttribute('max')).toBe('2');
      await page.getByText('From 0 to 100').waitFor(WAIT);
      const save = page.locator('.page-footer').getByRole('button');

      await threshold.fill('250');
      await references.fill('1');
      await save.click();
      await page
        .locator('main')
        .getByText('✗ Quality threshold must be a number from 0 to 100')
        .waitFor(WAIT);
      await expect.poll(() => save.textContent()).toBe('Save');
      expect(await ok(core, 'get_settings')).toEqual({});

      await references.fill('9');
      await threshold.fill('80');
      await save.click();
      await page
        .locator('main')
        .getByText('✗ External references per article must be a whole number from 0 to 2')
        .waitFor(WAIT);
      expect(await ok(core, 'get_settings')).toEqual({});

      await references.fill('2');
      await save.click();
      await expect.poll(() => save.textContent(), WAIT).toBe('✓ Saved');
      expect(await ok(core, 'get_settings')).toEqual({
        quality_threshold: '80',
        max_external_references: '2',
      });
    });
  });

  it('at 960×640, takes a refused save to its field, and Tab passes no control under a footer', async () => {
    await withApp(async (core, { page }) => {
      await page.setViewportSize({ width: 960, height: 640 });
      await showIn(page, core, 'en');
      await openScreen(page, 'Settings');
      const main = page.locator('main');
      const days = page.getByRole('spinbutton', {
        name: 'Write articles this many days ahead of their publish date',
      });
      await expect.poll(() => days.inputValue(), WAIT).toBe('7');
      await days.fill('-3');
      await main.evaluate((m) => m.scrollTo(0, 0));
      const save = page.locator('.page-footer').getByRole('button');
      await save.click();
      await page
        .locator('main')
        .getByText('✗ Days ahead must be a whole number of 0 or more')
        .first()
        .waitFor(WAIT);
      await expect.poll(() => days.evaluate((d) => d === document.activeElement), WAIT).toBe(true);
      await expect.poll(() => days.getAttribute('aria-invalid')).toBe('true');
      await expect
        .poll(async () => {
          const field = (await days.boundingBox())!;
          const footer = (await page.locator('.page-footer').boundingBox())!;
          return field.y >= 0 && field.y + field.height <= footer.y;
        })
        .toBe(true);
      expect(await ok(core, 'get_settings')).toEqual({});

      await days.fill('3');
      await main.evaluate((m) => m.scrollTo(0, 0));
      await page.locator('main').focus();
      expect(await tabClearOfFooter(page)).toBeGreaterThan(20);
      await page.locator('.page-footer').getByRole('button').click();
      await expect.poll(() => save.textContent(), WAIT).toBe('✓ Saved');

      // A window with a sticky footer, from its first field.
      await openScreen(page, 'Article templates');
      await page.getByRole('button', { name: '+ New template' }).click();
      await page.getByRole('dialog').waitFor(WAIT);
      expect(await tabClearOfFooter(page)).toBeGreaterThan(3);
    });
  });

  it('keeps the windows’ buttons in reach at 960×640 in every language', async () => {
    await withApp(async (core, { page }) => {
      const site = await addSite(core, 'Tuin');
      await addBriefs(core, site, ['tomaten kweken']);
      await page.setViewportSize({ width: 960, height: 640 });
      for (const lang of LANGS) {
        await showIn(page, core, lang);
        const dialog = page.getByRole('dialog');

        await openScreen(page, text(lang, 'Article templates'));
        await page.getByRole('button', { name: text(lang, '+ New template') }).click();
        await dialog.waitFor(WAIT);
        await footerInReach(page, [text(lang, 'Cancel'), text(lang, 'Save')]);
        await page.keyboard.press('Escape');
        await dialog.waitFor({ state: 'detached', ...WAIT });

        await openScreen(page, text(lang, 'Content queue'));
        await page.getByRole('button', { name: text(lang, '+ Add keywords') }).click();
        await dialog.waitFor(WAIT);
        await footerInReach(page, [text(lang, 'Cancel'), text(lang, 'Add to queue')]);
        await page.keyboard.press('Escape');
        await dialog.waitFor({ state: 'detached', ...WAIT });

        await page.getByRole('button', { name: 'tomaten kweken', exact: true }).click();
        await dialog.getByText(text(lang, 'Pipeline log')).waitFor(WAIT);
        await footerInReach(page, [text(lang, 'Save')]);
        await page.keyboard.press('Escape');
        await dialog.waitFor({ state: 'detached', ...WAIT });
      }
    });
  }, 180_000);

  it('gives axe nothing serious on the tabs, the chart table and the default prompt', async () => {
    await withApp(async (core, { page }) => {
      const site = await addSite(core, 'Tuin');
      await addBriefs(core, site, ['tomaten kweken']);
      const found: string[] = [];
      for (const lang of LANGS) {
        await showIn(page, core, lang);

        await openScreen(page, text(lang, 'Analytics'));
        await page.getByRole('tab', { name: text(lang, 'Cluster ROI') }).click();
        await expect
          .poll(
            () =>
              page
                .getByRole('tab', { name: text(lang, 'Cluster ROI') })
                .getAttribute('aria-selected'),
            WAIT,
          )
          .toBe('true');
        await page.getByRole('tabpanel').waitFor(WAIT);
        found.push(...(await seriousViolations(page)).map((v) => `${lang} analytics: ${v}`));

        await openScreen(page, text(lang, 'Dashboard'));
        await page
          .getByRole('button', { name: text(lang, 'Show as table') })
          .first()
          .click();
        await page.locator('.day-chart-table table').waitFor(WAIT);
        found.push(...(await seriousViolations(page)).map((v) => `${lang} chart table: ${v}`));

        await openScreen(page, text(lang, 'Pipeline'));
        await page
          .locator('.step-card[data-step="write"]')
          .getByRole('button', { name: text(lang, 'Options') })
          .click();
        await page
          .getByRole('button', { name: text(lang, 'Show the default prompt') })
          .first()
          .click();
        await page.locator('.modal pre').waitFor(WAIT);
        found.push(...(await seriousViolations(page)).map((v) => `${lang} prompt: ${v}`));
        await page.keyboard.press('Escape');
        await page.getByRole('dialog').waitFor({ state: 'detached', ...WAIT });
      }
      expect(found).toEqual([]);
    });
  }, 180_000);

  it('shows the brief log in local time, not in the stored UTC', async () => {
    await withApp(async (core, { page, context }) => {
      const zone = 'Pacific/Auckland';
      const cdp = await context.newCDPSession(page);
      await cdp.send('Emulation.setTimezoneOverride', { timezoneId: zone });
      const site = await addSite(core, 'Tuin');
      await addBriefs(core, site, ['tomaten kweken']);
      const [brief] = (await ok(core, 'list_briefs', {})) as { id: number }[];
      await ok(core, 'generate_brief', { id: brief.id });
      const detail = (await ok(core, 'get_brief', { id: brief.id })) as {
        logs: { created_at: string; message: string }[];
      };
      const line = detail.logs[detail.logs.length - 1];
      const local = new Intl.DateTimeFormat('nl-NL', {
        dateStyle: 'medium',
        timeStyle: 'short',
        timeZone: zone,
      }).format(new Date(`${line.created_at.replace(' ', 'T')}Z`));

      await showIn(page, core, 'en');
      await openScreen(page, 'Content queue');
      await page.getByRole('button', { name: 'tomaten kweken', exact: true }).click();
      const log = page.getByRole('dialog').locator('.log-box');
      await log.getByText(`${local} ${line.message}`).first().waitFor(WAIT);
      await expect.poll(() => log.textContent()).not.toContain(line.created_at);
    });
  });
});
