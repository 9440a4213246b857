import { LOCALES } from '../../frame';
import type { Lang } from '../../i18n';

export interface AgendaEntry {
  id: number;
  title: string;
  status: string;
  scheduled_at: string | null;
  created_at: string;
  published_at?: string | null;
  article_type: string;
  content_intent?: string;
  site_name: string;
  cluster_name: string | null;
  is_estimate: number | boolean;
}

// The date part of the stored text: the schedule, else the creation time.
export function dayKey(entry: Pick<AgendaEntry, 'scheduled_at' | 'created_at'>): string {
  return (entry.scheduled_at || entry.created_at || '').slice(0, 10);
}

// Groups in ascending order of day; entries keep the order the core gave.
export function groupByDay<E extends AgendaEntry>(entries: readonly E[]): [string, E[]][] {
  const groups = new Map<string, E[]>();
  for (const entry of entries) {
    const key = dayKey(entry);
    const group = groups.get(key);
    if (group) group.push(entry);
    else groups.set(key, [entry]);
  }
  return [...groups.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
}

// The calendar date of a key, whatever the time zone: the key is read and written as UTC.
export function dayHeading(key: string, lang: Lang): string {
  const date = new Date(`${key}T00:00:00Z`);
  if (Number.isNaN(date.getTime())) return key;
  return new Intl.DateTimeFormat(LOCALES[lang], {
    weekday: 'long',
    day: 'numeric',
    month: 'long',
    timeZone: 'UTC',
  }).format(date);
}
