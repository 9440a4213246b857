import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  chromiumForFile,
  forThisTest,
  startCore,
  startUpdateService,
  watchTimers,
  type Core,
  type UpdateService,
} from './support';

// The window's first size and its smallest one.
const SIZES: [number, number][] = [
  [960, 640],
  [1280, 820],
];
const LANGS = ['en', 'nl', 'es'] as const;
const CASES = SIZES.flatMap(([w, h]) => LANGS.map((lang) => [w, h, lang] as const));

// The page's first update check waits this long after the frame is drawn.
const FIRST_CHECK_MS = 4_000;

// With QUILLORY_SHOTS=<folder>, each case leaves a screenshot there to look at.
const shots = process.env.QUILLORY_SHOTS;

// What is wrong with the sidebar as the page draws it now: each entry must come into view by
// scrolling the navigation alone, whole on at most two lines with its icon at full size; the
// language switch, the badge and the footer must be in view without any scrolling.
function sidebarProblems(): string[] {
  const problems: string[] = [];
  const vh = window.innerHeight;
  const inView = (r: DOMRect) => r.top >= 0 && r.bottom <= vh + 0.5 && r.height > 0;
  const uncovered = (el: Element) => {
    const r = el.getBoundingClientRect();
    const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return top !== null && el.contains(top);
  };
  const nav = document.querySelector<HTMLElement>('.nav')!;
  const sidebar = document.querySelector<HTMLElement>('.sidebar')!;
  const scrolled = () =>
    window.scrollY !== 0 || document.scrollingElement!.scrollTop !== 0 || sidebar.scrollTop !== 0;

  if (document.scrollingElement!.scrollHeight > vh) problems.push('the page itself scrolls');
  const navBox = nav.getBoundingClientRect();
  if (!inView(navBox)) problems.push('the navigation runs out of the window');
  for (const selector of ['.lang-switch button', '.update-badge', '.footer-line']) {
    for (const el of document.querySelectorAll(selector)) {
      const r = el.getBoundingClientRect();
      if (!inView(r) || r.top < navBox.bottom - 0.5 || !uncovered(el))
        problems.push(`${selector} "${el.textContent}" is not in view below the navigation`);
    }
  }

  for (const item of document.querySelectorAll<HTMLElement>('.nav-item')) {
    const label = item.querySelector<HTMLElement>('.nav-label')!;
    const icon = item.querySelector('svg')!.getBoundingClientRect();
    item.scrollIntoView({ block: 'nearest' });
    const r = item.getBoundingClientRect();
    const name = label.textContent;
    if (scrolled()) problems.push(`reaching "${name}" scrolls more than the navigation`);
    if (r.top < navBox.top - 0.5 || r.bottom > navBox.bottom + 0.5 || !uncovered(item))
      problems.push(`"${name}" cannot be scrolled into view`);
    if (icon.width !== 17 || icon.height !== 17) problems.push(`the icon of "${name}" shrank`);
    const lines = label.clientHeight / parseFloat(getComputedStyle(label).lineHeight);
    if (label.scrollHeight > label.clientHeight + 1 || label.scrollWidth > label.clientWidth + 1)
      problems.push(`"${name}" is cut`);
    if (lines > 2.1) problems.push(`"${name}" takes ${Math.round(lines)} lines`);
    if (item.title !== name) problems.push(`"${name}" has no tooltip with its full text`);
  }
  nav.scrollTop = 0;
  return problems;
}

// Controls in an accessibility snapshot that have no name: "- button" rather than
// '- button "Dashboard"'.
const CONTROL =
  /^\s*- (button|link|combobox|textbox|checkbox|radio|tab|switch|slider|spinbutton|searchbox|menuitem|option)(?=$|[ :[])(?! ")/;
const unnamed = (snapshot: string) => snapshot.split('\n').filter((line) => CONTROL.test(line));

describe.each([
  ['without the update badge', 'none'],
  ['with the update badge', 'offer'],
] as const)('the frame %s', (badge, mode) => {
  const chromium = chromiumForFile();
  let updates: UpdateService;
  let core: Core;

  beforeAll(async () => {
    updates = await startUpdateService(mode);
    core = await startCore({ updates: updates.base });
    if (shots) mkdirSync(shots, { recursive: true });
  });

  afterAll(async () => {
    await core?.stop();
    await updates?.close();
  });

  // A page of its own on the dashboard of `at`, once the first update check has answered:
  // with a badge for an offer, else without one for good. That check runs a few seconds after
  // the frame is drawn; the page clock brings it forward.
  async function open(at = core) {
    const browser = await chromium.open();
    const { page } = browser;
    await page.clock.install();
    const armed = await watchTimers(page);
    let answered = false;
    const checked = page
      .waitForResponse((r) => r.url().includes('/invoke/plugin%3Aupdater'))
      .then(() => (answered = true));
    await page.goto(at.url);
    await page.locator('main h1').filter({ hasText: 'Dashboard' }).waitFor();
    // The installed clock still runs: on a slow machine the check may come before it is brought
    // forward.
    await expect.poll(async () => answered || (await armed(FIRST_CHECK_MS)) > 0).toBe(true);
    if (!answered) await page.clock.fastForward(FIRST_CHECK_MS);
    await checked;
    if (mode === 'offer') await page.locator('.update-badge').waitFor();
    return browser;
  }

  it.each(CASES)(
    'at %i × %i in %s, every entry and the switch are in reach',
    async (width, height, lang) => {
      const { page } = await open();
      await page.setViewportSize({ width, height });
      await page.getByRole('button', { name: lang.toUpperCase(), exact: true }).click();
      await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(lang);
      await expect.poll(() => page.locator('.update-badge').count()).toBe(mode === 'offer' ? 1 : 0);

      await expect.poll(() => page.evaluate(sidebarProblems)).toEqual([]);
      if (shots) {
        const name = `frame-${width}x${height}-${lang}${mode === 'offer' ? '-badge' : ''}.png`;
        await page.screenshot({ path: join(shots, name) });
      }
    },
  );

  it('names every control, with and without sites', async () => {
    // It adds a site: a program of its own.
    const own = await startUpdateService(mode);
    forThisTest({ stop: () => own.close() });
    const core = forThisTest(await startCore({ updates: own.base }));
    const browser = await open(core);
    const { page } = browser;
    await page.setViewportSize({ width: 1280, height: 820 });
    await page.getByRole('button', { name: 'EN', exact: true }).click();
    await expect.poll(async () => unnamed(await page.locator('body').ariaSnapshot())).toEqual([]);

    await page.locator('.nav-item[data-screen="topics"]').click();
    await page.getByRole('button', { name: 'No sites yet' }).waitFor();
    await expect.poll(async () => unnamed(await page.locator('body').ariaSnapshot())).toEqual([]);

    const saved = await core.invoke('save_site', { site: { name: 'Tuinblog', domain: 'tb.test' } });
    expect(saved.status).toBe(200);
    await page.reload();
    await page.locator('.nav-item[data-screen="topics"]').click();
    await page.getByRole('combobox', { name: 'Site' }).waitFor();
    await expect.poll(async () => unnamed(await page.locator('body').ariaSnapshot())).toEqual([]);
    expect(browser.errors, badge).toEqual([]);
  });
});

describe('reading accessibility snapshots', () => {
  it.each([
    ['- button "Dashboard"', false],
    ['  - button', true],
    ['- button [pressed]', true],
    ['- button "EN" [pressed]', false],
    ['- combobox "Site":', false],
    ['- combobox:', true],
    ['- textbox: too long', true],
    ['- buttonish', false],
    ['- heading "Topics" [level=1]', false],
  ])('%s has no name: %s', (line, nameless) => {
    expect(unnamed(line)).toEqual(nameless ? [line] : []);
  });
});
