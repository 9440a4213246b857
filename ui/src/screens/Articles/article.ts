// Pure parts of the article editor.

import { fromDate, toCalendarDateTime, type CalendarDateTime } from '@internationalized/date';
import { parseJsonOr } from '../../frame/format';

export const ARTICLE_TYPES = ['pillar', 'cluster', 'general', 'product'] as const;

// Stored times are UTC: ISO 8601 with a zone, or the store's "2024-03-05 14:07:00" without one.
function parseUtc(value: string): Date | null {
  const text = value.trim();
  const zoned = /(?:Z|[+-]\d{2}:?\d{2})$/i.test(text);
  const date = new Date(zoned ? text : `${text.replace(' ', 'T')}Z`);
  return Number.isNaN(date.getTime()) ? null : date;
}

// The value of the local date-and-time field (minute precision) for a stored UTC time.
export function toLocalValue(
  publishAt: string | null | undefined,
  zone: string,
): CalendarDateTime | null {
  const at = publishAt ? parseUtc(publishAt) : null;
  return at ? toCalendarDateTime(fromDate(at, zone)).set({ second: 0, millisecond: 0 }) : null;
}

// The chosen local time as UTC ISO 8601 with milliseconds; a cleared field is null.
export function fromLocalValue(value: CalendarDateTime | null, zone: string): string | null {
  return value === null ? null : value.toDate(zone).toISOString();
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

// How many language versions of `site` an article is translated into: entries of its settings'
// `language_versions` with a language other than the site's own, as the core picks them.
export function translationTargets(site: { language?: unknown; settings?: unknown }): number {
  const settings: unknown =
    typeof site.settings === 'string' ? parseJsonOr<unknown>(site.settings, null) : site.settings;
  if (settings === null || typeof settings !== 'object' || Array.isArray(settings)) return 0;
  const versions = (settings as Record<string, unknown>).language_versions;
  if (!Array.isArray(versions)) return 0;
  return versions.filter((v: unknown) => {
    const language =
      v !== null && typeof v === 'object' ? (v as Record<string, unknown>).language : undefined;
    return typeof language === 'string' && language !== '' && language !== site.language;
  }).length;
}
