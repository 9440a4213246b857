const dateTime = new Intl.DateTimeFormat('nl-NL', { dateStyle: 'medium', timeStyle: 'short' });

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
