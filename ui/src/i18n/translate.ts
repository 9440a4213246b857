import { en } from './tables/en';
import { es } from './tables/es';
import { nl } from './tables/nl';

export type Lang = 'en' | 'nl' | 'es';
export type Params = Record<string, string | number>;
export type T = (key: string, params?: Params) => string;

// In the order the switch shows them.
export const LANGUAGES: readonly { id: Lang; label: string }[] = [
  { id: 'en', label: 'EN' },
  { id: 'nl', label: 'NL' },
  { id: 'es', label: 'ES' },
];

export const TABLES: Record<Lang, Record<string, string>> = { en, nl, es };

export const STORAGE_KEY = 'ql_ui_lang';

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Looks the key up exactly and fills in "{name}" placeholders. "{{name}}" is template
// syntax shown to the user and stays as it is.
export function translate(lang: Lang, key: string, params?: Params): string {
  let text = TABLES[lang][key] ?? key;
  if (!params) return text;
  for (const [name, value] of Object.entries(params)) {
    const pattern = new RegExp(`(?<!\\{)\\{${escape(name)}\\}(?!\\})`, 'g');
    text = text.replace(pattern, () => String(value));
  }
  return text;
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
