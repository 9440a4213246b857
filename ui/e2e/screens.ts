import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { es } from '../src/i18n/tables/es';
import { nl } from '../src/i18n/tables/nl';
import type { Core } from './support';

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

// Screenshots go to QUILLORY_SHOTS, else to a folder in the temporary directory.
export const shotDir = process.env.QUILLORY_SHOTS ?? join(tmpdir(), 'quillory-shots');
mkdirSync(shotDir, { recursive: true });

export async function shot(page: Page, name: string): Promise<void> {
  await page.screenshot({ path: join(shotDir, `${name}.png`), fullPage: true });
}

export async function setLang(page: Page, lang: Lang): Promise<void> {
  await page.evaluate((l) => localStorage.setItem('ql_ui_lang', l), lang);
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

export async function ok(core: Core, cmd: string, args: Record<string, unknown> = {}) {
  const { status, body } = await core.invoke(cmd, args);
  if (status !== 200) throw new Error(`${cmd}: ${status} ${JSON.stringify(body)}`);
  return body;
}

export async function addSite(core: Core, name: string, language = 'nl'): Promise<number> {
  return (await ok(core, 'save_site', {
    site: { name, domain: `${name.toLowerCase()}.test`, language },
  })) as number;
}
