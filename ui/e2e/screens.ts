import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Locator, Page, Route } from 'playwright-core';
import { es } from '../src/i18n/tables/es';
import { nl } from '../src/i18n/tables/nl';
import { ok, waitUntil, type Core } from './support';

export { ok };

export const LANGS = ['en', 'nl', 'es'] as const;
export type Lang = (typeof LANGS)[number];

// The text a screen shows for an English key in a language, placeholders filled.
export function text(
  lang: Lang,
  key: string,
  params: Record<string, string | number> = {},
): string {
  let out = lang === 'en' ? key : ({ nl, es }[lang][key] ?? key);
  for (const [name, value] of Object.entries(params))
    out = out.replaceAll(`{${name}}`, String(value));
  return out;
}

// With QUILLORY_SHOTS=<folder>, each screen a test shows leaves a screenshot there to look at.
// Nothing checks them, and drawing and encoding them costs the browser work on every view.
const shotDir = process.env.QUILLORY_SHOTS;
if (shotDir) mkdirSync(shotDir, { recursive: true });

export async function shot(page: Page, name: string): Promise<void> {
  if (shotDir) await page.screenshot({ path: join(shotDir, `${name}.png`) });
}

export async function setLang(page: Page, lang: Lang): Promise<void> {
  await page.evaluate((l) => localStorage.setItem('ql_ui_lang', l), lang);
}

// Presses a control that may be busy with its action (aria-disabled, as it stays focusable),
// as a user can: Playwright's own press would wait for it to take input. The press reaches the
// control where it is now, not a point on the screen that a redraw may have moved.
export async function pressBusy(control: Locator): Promise<void> {
  await control.dispatchEvent('click');
}

// Shows a screen by its sidebar entry, in the language the page is in.
export async function openScreen(page: Page, label: string): Promise<void> {
  await page.locator('.nav-item', { hasText: label }).first().click();
}

// Leaves and comes back, so the screen loads anew.
export async function reopen(page: Page, label: string, via = 'Articles'): Promise<void> {
  await openScreen(page, via);
  await openScreen(page, label);
}

// Answers the question asked before unsaved changes are dropped.
export async function answerDiscard(
  page: Page,
  answer: 'Cancel' | 'OK',
  lang: Lang = 'en',
): Promise<void> {
  const question = page.locator('.dialog');
  await question.getByText(text(lang, 'You have unsaved changes. Leave without saving?')).waitFor();
  await question.getByRole('button', { name: text(lang, answer), exact: true }).click();
  await question.waitFor({ state: 'detached' });
}

export async function addSite(core: Core, name: string, language = 'nl'): Promise<number> {
  return (await ok(core, 'save_site', {
    site: { name, domain: `${name.toLowerCase()}.test`, language },
  })) as number;
}

// A one-page PDF of the given text lines in Helvetica, with a correct cross-reference table.
export function makePdf(lines: string[]): Buffer {
  const page = lines.map((l) => `(${l.replace(/[()\\]/g, '')}) '\n`).join('');
  const stream = `BT /F1 12 Tf 14 TL 12 Tw 72 760 Td\n${page}ET`;
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [5 0 R] /Count 1 >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`,
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 3 0 R >> >> >>',
  ];
  let pdf = '%PDF-1.4\n';
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(pdf.length);
    pdf += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const off of offsets) pdf += `${String(off).padStart(10, '0')} 00000 n \n`;
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(pdf, 'latin1');
}

// Loads the program of `core` anew in `lang` and opens the screen `label` names in English, so
// a test starts from its own page whatever an earlier test left on it.
export async function visit(page: Page, core: Core, label: string, lang: Lang = 'en') {
  await page.goto(core.url);
  if ((await page.evaluate(() => localStorage.getItem('ql_ui_lang'))) !== lang) {
    await setLang(page, lang);
    await page.reload();
  }
  await openScreen(page, text(lang, label));
}

// Asks until `done` holds for a command's answer: the core's jobs run in the background. The
// time allowed is for a machine several times slower than a quiet one.
export async function until<T>(
  core: Core,
  cmd: string,
  args: Record<string, unknown>,
  done: (v: T) => boolean,
  timeout = 120_000,
): Promise<T> {
  const end = Date.now() + timeout;
  for (;;) {
    const value = (await ok(core, cmd, args)) as T;
    if (done(value)) return value;
    if (Date.now() > end)
      throw new Error(`${cmd} never reached its state: ${JSON.stringify(value)}`);
    await new Promise((next) => setTimeout(next, 50));
  }
}

// For expect.poll on a core's job or a page's answer: long enough for a loaded machine.
export const SLOW = { timeout: 60_000, interval: 50 };

// Holds the page's calls of `cmd` until the test answers them, in the order it wants.
// Holds the page's calls of `cmd` (those `which` picks; the core answers the others) until the
// test answers them.
export async function holdCalls(
  page: Page,
  cmd: string,
  which: (args: Record<string, unknown>) => boolean = () => true,
) {
  const held: Route[] = [];
  await page.route(`**/invoke/${cmd}`, (route) => {
    if (which((route.request().postDataJSON() ?? {}) as Record<string, unknown>)) held.push(route);
    else void route.continue();
  });
  const arrived = (n: number) =>
    waitUntil(
      `${n} call(s) of ${cmd} held`,
      async () => held.length,
      (k) => k >= n,
    );
  return {
    sent: () => held.map((r) => r.request().postDataJSON() as Record<string, unknown>),
    arrived,
    // Answers the `i`th call with `body`, a failure, or the core's own answer; then two
    // frames, so the answer has been drawn or dropped.
    async answer(i: number, body: unknown | 'core' | { fails: string }) {
      await arrived(i + 1);
      const route = held[i];
      const answered = page.waitForResponse((r) => r.request() === route.request());
      if (body === 'core') await route.continue();
      else if (body !== null && typeof body === 'object' && 'fails' in body)
        await route.fulfill({
          status: 400,
          contentType: 'application/json',
          body: JSON.stringify(body.fails),
        });
      else await route.fulfill({ contentType: 'application/json', body: JSON.stringify(body) });
      await answered;
      for (let f = 0; f < 2; f++)
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(done)));
    },
  };
}

// Whether `leave` asks the question before the page reaches what `there` waits for.
export async function asksBefore(
  page: Page,
  leave: () => Promise<unknown>,
  there: () => Promise<unknown>,
) {
  const asked = page
    .locator('.dialog')
    .waitFor({ timeout: 60_000 })
    .then(
      () => true,
      () => undefined,
    );
  const arrived = there().then(
    () => false,
    () => undefined,
  );
  await leave();
  return Promise.race([asked, arrived]);
}
