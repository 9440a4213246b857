import type { PipelineStats } from '../../bridge';

export const NO_STATS: PipelineStats = { briefs: [], daily: [], articles: [], sites: [] };

export function countOf(stats: PipelineStats, ...statuses: string[]): number {
  return stats.briefs.filter((b) => statuses.includes(b.status)).reduce((sum, b) => sum + b.n, 0);
}

// Groups without an average count as 0, so they pull the mean down.
export function averageQuality(articles: PipelineStats['articles']): string {
  if (articles.length === 0) return '–';
  const weighted = articles.reduce((sum, a) => sum + (a.avg_quality ?? 0) * a.n, 0);
  const n = articles.reduce((sum, a) => sum + a.n, 0);
  return (weighted / Math.max(1, n)).toFixed(1);
}

// Each bar's share of the panel's height, against the busiest day (at least 1).
export function barHeights(daily: PipelineStats['daily']): number[] {
  const top = Math.max(1, ...daily.map((d) => d.total));
  return daily.map((d) => d.total / top);
}

// "2026-03-05" → "03-05".
export function dayLabel(day: string): string {
  return day.length >= 10 ? day.slice(5, 10) : day;
}

export function scheduledArticles(stats: PipelineStats): number {
  return stats.articles.find((a) => a.status === 'scheduled')?.n ?? 0;
}

// The getting-started panel stays until there is a site and a model key.
export function needsSetup(siteCount: number, settings: Record<string, string>): boolean {
  const hasKey = ['anthropic_api_key', 'openai_api_key'].some(
    (k) => typeof settings[k] === 'string' && settings[k] !== '',
  );
  return siteCount === 0 || !hasKey;
}
