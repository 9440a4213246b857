import { formatNumber } from '../../frame/format';

// One decimal without trailing zeros (78, 78.3, 78,3 in Dutch); "–" when missing.
export function shortScore(value: number | null | undefined): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return '–';
  return formatNumber(value, 1, 0);
}

// "+2.3" for 0 or more, "-1.5" below; green for 0 or more.
export function signed(value: number): { text: string; good: boolean } {
  const good = value >= 0;
  return { text: `${good ? '+' : ''}${shortScore(value)}`, good };
}

// Each week's share of the card's height: its average against the largest of 100 and all
// weekly averages.
export function weekHeights(trend: { avg: number | null }[]): number[] {
  const top = Math.max(100, ...trend.map((w) => w.avg ?? 0));
  return trend.map((w) => (w.avg ?? 0) / top);
}

export const MIN_RULE = 10;

export function canAddRule(text: string): boolean {
  return text.trim().length >= MIN_RULE;
}
