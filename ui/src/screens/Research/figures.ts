import { formatNumber, splitLines } from '../../frame/format';

// Seeds are the non-empty trimmed lines; a run takes 1 to 5.
export const parseSeeds = splitLines;

export const MAX_SEEDS = 5;

export function canStart(seeds: readonly string[], hasSite: boolean, busy: boolean): boolean {
  return !busy && hasSite && seeds.length >= 1 && seeds.length <= MAX_SEEDS;
}

export function pageCount(total: number, pageSize: number): number {
  if (!(pageSize > 0)) return 1;
  return Math.max(1, Math.ceil(total / pageSize));
}

// Scores in the form of the language shown; a missing value as "—".
export function showScore(value: number | null | undefined, decimals: number): string {
  if (value === null || value === undefined || Number.isNaN(Number(value))) return '—';
  return formatNumber(Number(value), decimals, decimals);
}

export type ScoreColour = 'grey' | 'green' | 'amber' | 'orange' | 'red';

const BANDS: [number, ScoreColour][] = [
  [70, 'green'],
  [50, 'amber'],
  [30, 'orange'],
];

export function scoreColour(value: number | null | undefined): ScoreColour {
  if (value === null || value === undefined || Number.isNaN(Number(value))) return 'grey';
  return BANDS.find(([from]) => value >= from)?.[1] ?? 'red';
}

export interface Distribution {
  excellent: number;
  good: number;
  average: number;
  low: number;
}

export const BUCKETS: [keyof Distribution, ScoreColour][] = [
  ['excellent', 'green'],
  ['good', 'amber'],
  ['average', 'orange'],
  ['low', 'red'],
];

// The bar's segments: each bucket with a count, as its share of the sum.
export function segments(
  d: Distribution,
): { bucket: keyof Distribution; colour: ScoreColour; count: number; share: number }[] {
  const sum = BUCKETS.reduce((n, [b]) => n + (d[b] ?? 0), 0);
  if (sum <= 0) return [];
  return BUCKETS.filter(([b]) => (d[b] ?? 0) > 0).map(([bucket, colour]) => ({
    bucket,
    colour,
    count: d[bucket],
    share: d[bucket] / sum,
  }));
}

// The language list: the current code first when it is not one of the ten.
export const LANGUAGES = ['nl', 'en', 'de', 'fr', 'es', 'it', 'pt', 'pl', 'sv', 'da'];

export function languageChoices(current: string): string[] {
  return current && !LANGUAGES.includes(current) ? [current, ...LANGUAGES] : LANGUAGES;
}

// Clicking the current column flips it; another column sorts descending.
export function nextSort(
  current: { by: string; dir: 'asc' | 'desc' },
  column: string,
): { by: string; dir: 'asc' | 'desc' } {
  if (current.by === column) return { by: column, dir: current.dir === 'desc' ? 'asc' : 'desc' };
  return { by: column, dir: 'desc' };
}

// An empty number field sends null; anything else its number.
export function numberOrNull(text: string): number | null {
  return text.trim() === '' ? null : Number(text);
}

const RUNNING = ['pending', 'discovering', 'analyzing', 'scoring', 'clustering'];
export const isRunningStatus = (status: string) => RUNNING.includes(status);

export const STATUS_COLOURS: Record<string, string> = {
  pending: 'grey',
  discovering: 'blue',
  analyzing: 'indigo',
  scoring: 'purple',
  clustering: 'violet',
  completed: 'green',
  failed: 'red',
};

export const CLUSTER_TYPE_COLOURS: Record<string, string> = {
  pillar: 'indigo',
  supporting: 'blue',
  comparison: 'amber',
  money: 'green',
};

export const STATUSES = Object.keys(STATUS_COLOURS);
export const CLUSTER_TYPES = Object.keys(CLUSTER_TYPE_COLOURS);
export const INTENTS = ['informational', 'commercial', 'transactional', 'navigational'];
