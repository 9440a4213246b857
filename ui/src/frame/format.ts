import { shownLang, type Lang } from '../i18n';

// The locale every date and time is written in, whatever the interface language.
export const DATE_LOCALE = 'nl-NL';

const dateTime = new Intl.DateTimeFormat(DATE_LOCALE, { dateStyle: 'medium', timeStyle: 'short' });

// The store's timestamps ("2024-03-05 14:07:00") carry no zone and are UTC.
const STORE_FORM = /^(\d{4}-\d{2}-\d{2})[ T](\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?)$/;
// Date-only text and times with a zone (RFC 3339).
const ZONED_FORM =
  /^\d{4}-\d{2}-\d{2}(?:[T ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:?\d{2}))?$/i;

function parse(value: string): Date | null {
  const text = value.trim();
  const store = STORE_FORM.exec(text);
  let date: Date;
  if (store) date = new Date(`${store[1]}T${store[2]}Z`);
  else if (ZONED_FORM.test(text)) date = new Date(text.replace(' ', 'T'));
  else return null;
  return Number.isNaN(date.getTime()) ? null : date;
}

// Dates and times are written the Dutch way whatever the interface language, in local
// time; "—" for a missing value and for text that is no date.
export function formatDateTime(value: string | null | undefined): string {
  if (value === null || value === undefined || value === '') return '—';
  const date = parse(String(value));
  return date ? dateTime.format(date) : '—';
}

// The interface language's own form, for what the screens write in it (the agenda's day
// headings, language names, prices, the date field's texts).
export const LOCALES: Record<Lang, string> = { en: 'en-GB', nl: 'nl-NL', es: 'es-ES' };

// A language code's name in the interface language; the core's English name where the
// browser knows no name for the code.
export function languageName(code: string, lang: Lang, fallback: string): string {
  try {
    const name = new Intl.DisplayNames([LOCALES[lang]], { type: 'language', fallback: 'none' }).of(
      code,
    );
    return name ? name.charAt(0).toLocaleUpperCase(LOCALES[lang]) + name.slice(1) : fallback;
  } catch {
    // A code that is no language tag.
    return fallback;
  }
}

const numberForms = new Map<string, Intl.NumberFormat>();

// A number in the form of the language shown (70.9, 70,9), with `most` decimals at most and
// `least` at least; thousands grouped as the language groups them.
export function formatNumber(value: number, most = 1, least = 0, lang: Lang = shownLang()): string {
  const key = `${lang}/${most}/${least}`;
  let form = numberForms.get(key);
  if (!form) {
    // A value that rounds to zero (-0.04 with one decimal) has no sign: "0.0", not "-0.0".
    form = new Intl.NumberFormat(LOCALES[lang], {
      minimumFractionDigits: least,
      maximumFractionDigits: most,
      signDisplay: 'negative',
    });
    numberForms.set(key, form);
  }
  return form.format(value);
}

// `value` as `formatNumber` shows it with `most` decimals: 0 for what prints as zero.
export function roundedTo(value: number, most: number): number {
  const rounded = Number(value.toFixed(most));
  return rounded === 0 ? 0 : rounded;
}

// A price in the interface language's form: the currency, a space and two decimals.
export function formatPrice(value: number, currency: string, lang: Lang): string {
  return `${currency} ${formatNumber(value, 2, 2, lang)}`;
}

export function splitLines(text: string | null | undefined): string[] {
  return (text ?? '')
    .split(/\r?\n|\r/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
}

export function parseJsonOr<T = unknown>(text: string | null | undefined, fallback?: T): T {
  const otherwise = (fallback === undefined ? {} : fallback) as T;
  if (!text) return otherwise;
  try {
    return JSON.parse(text) as T;
  } catch {
    return otherwise;
  }
}
