import { coreTextKey } from './coreTexts';
import { en } from './tables/en';

export type Lang = 'en' | 'nl' | 'es';
export type Params = Record<string, string | number>;
export type T = (key: string, params?: Params) => string;
export type TN = (n: number, one: string, other: string) => string;

// In the order the switch shows them.
export const LANGUAGES: readonly { id: Lang; label: string }[] = [
  { id: 'en', label: 'EN' },
  { id: 'nl', label: 'NL' },
  { id: 'es', label: 'ES' },
];

type Table = Record<string, string>;

// English ships with the first script; another table is fetched when its language is chosen, so
// the first paint does not wait for texts an English user never sees.
const TABLES: Partial<Record<Lang, Table>> = { en };
const LOADERS: Record<Exclude<Lang, 'en'>, () => Promise<Table>> = {
  nl: () => import('./tables/nl').then((m) => m.nl),
  es: () => import('./tables/es').then((m) => m.es),
};

export function hasTable(lang: Lang): boolean {
  return TABLES[lang] !== undefined;
}

export async function loadTable(lang: Lang): Promise<void> {
  if (lang === 'en' || TABLES[lang]) return;
  TABLES[lang] = await LOADERS[lang]();
}

export const STORAGE_KEY = 'ql_ui_lang';

// The language the screens are drawn in, for texts written outside a screen's render (a
// failure's text, a number's form); the language provider keeps it current.
let shown: Lang = 'en';

export function shownLang(): Lang {
  return shown;
}

export function showLang(lang: Lang): void {
  shown = lang;
}

// "{name}", but not inside "{{name}}".
const PLACEHOLDER = /(?<!\{)\{([^{}]+)\}(?!\})/g;

// Looks the key up exactly and fills in "{name}" placeholders. "{{name}}" is template
// syntax shown to the user and stays as it is. A table not loaded yet gives the key (English).
// A core text that carries values is looked up by its shape, its values filled back in.
export function translate(lang: Lang, key: string, params?: Params): string {
  const table = TABLES[lang];
  if (table && !(key in table) && !params && lang !== 'en') {
    const core = coreTextKey(key);
    if (core && core.key in table) {
      // A failure quoted inside another ("Brief 2: Topic not found"), and the step it failed
      // in, read in the same language.
      const params = Object.fromEntries(
        Object.entries(core.params).map(([name, value]) => [
          name,
          name === 'error' || name === 'step' ? translate(lang, value) : value,
        ]),
      );
      return translate(lang, core.key, params);
    }
  }
  const text = table?.[key] ?? key;
  if (!params) return text;
  // One pass over the template: a value that holds "{name}" (a title) is never filled in again.
  return text.replace(PLACEHOLDER, (whole, name: string) =>
    Object.hasOwn(params, name) ? String(params[name]) : whole,
  );
}

// A counted text: the singular key where the language's plural rules say "one" for n, else
// the plural key; "{n}" filled in.
export function translateCount(lang: Lang, n: number, one: string, other: string): string {
  const key = new Intl.PluralRules(lang).select(n) === 'one' ? one : other;
  return translate(lang, key, { n });
}

// A text whose translation depends on where it stands ("Approved" as the notice after one
// article, as a count's heading), as gettext's contexts: the table's entry for the context and
// the key joined by U+0004, else the key's own translation.
export function translateInContext(
  lang: Lang,
  context: string,
  key: string,
  params?: Params,
): string {
  const entry = TABLES[lang]?.[`${context}\u0004${key}`];
  return translate(lang, entry ?? key, params);
}

// A stored code in words: "commercial_hard" reads "commercial hard", translated; "" for none.
export function translateCode(lang: Lang, code: string | null | undefined): string {
  if (code === null || code === undefined || code === '') return '';
  return translate(lang, String(code).replace(/_/g, ' '));
}

export function isLang(value: unknown): value is Lang {
  return value === 'en' || value === 'nl' || value === 'es';
}

export function storedLang(): Lang {
  try {
    const value = window.localStorage.getItem(STORAGE_KEY);
    return isLang(value) ? value : 'en';
  } catch {
    return 'en';
  }
}

export function storeLang(lang: Lang): void {
  try {
    window.localStorage.setItem(STORAGE_KEY, lang);
  } catch {
    // The choice still holds for this run.
  }
}
