// Pure parts of the article editor.

export const ARTICLE_TYPES = ['pillar', 'cluster', 'general', 'product'] as const;

const pad = (n: number) => String(n).padStart(2, '0');

// Stored times are UTC: ISO 8601 with a zone, or the store's "2024-03-05 14:07:00" without one.
function parseUtc(value: string): Date | null {
  const text = value.trim();
  const zoned = /(?:Z|[+-]\d{2}:?\d{2})$/i.test(text);
  const date = new Date(zoned ? text : `${text.replace(' ', 'T')}Z`);
  return Number.isNaN(date.getTime()) ? null : date;
}

// The value of a local date-and-time field (minute precision) for a stored UTC time.
export function toLocalInput(publishAt: string | null | undefined): string {
  if (!publishAt) return '';
  const d = parseUtc(publishAt);
  if (!d) return '';
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

// The chosen local time as UTC ISO 8601 with milliseconds; a cleared field is null.
export function fromLocalInput(value: string): string | null {
  if (value === '') return null;
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? null : d.toISOString();
}

export function isFuture(publishAt: string | null | undefined, now: Date = new Date()): boolean {
  if (!publishAt) return false;
  const d = parseUtc(publishAt);
  return d !== null && d.getTime() > now.getTime();
}

export interface FaqItem {
  question: string;
  answer: string;
}

export function parseFaq(text: string | null | undefined): FaqItem[] {
  try {
    const list = JSON.parse(text ?? '[]') as unknown;
    if (!Array.isArray(list)) return [];
    return list.map((item) => ({
      question: String((item as FaqItem)?.question ?? ''),
      answer: String((item as FaqItem)?.answer ?? ''),
    }));
  } catch {
    return [];
  }
}

// A check's name is its type with the underscores shown as spaces ("tone of voice").
export const checkLabel = (checkType: string) => checkType.replace(/_/g, ' ');
