import type { PipelineStats } from '../../bridge';
import { addDays, fillDays, utcToday } from '../../components/charts';
import { formatNumber } from '../../frame/format';

export const NO_STATS: PipelineStats = { briefs: [], daily: [], articles: [], sites: [] };

export function countOf(stats: PipelineStats, ...statuses: string[]): number {
  return stats.briefs.filter((b) => statuses.includes(b.status)).reduce((sum, b) => sum + b.n, 0);
}

// Groups without an average count as 0, so they pull the mean down.
export function averageQuality(articles: PipelineStats['articles']): string {
  if (articles.length === 0) return '–';
  const weighted = articles.reduce((sum, a) => sum + (a.avg_quality ?? 0) * a.n, 0);
  const n = articles.reduce((sum, a) => sum + a.n, 0);
  return formatNumber(weighted / Math.max(1, n), 1, 1);
}

// Today and the six days before (the store's UTC days, as the statistics count them), a day
// without briefs at 0.
export function lastWeek(daily: PipelineStats['daily'], now = new Date()): PipelineStats['daily'] {
  const today = utcToday(now);
  return fillDays(
    daily,
    (d) => d.day,
    addDays(today, -6),
    today,
    (day) => ({
      day,
      total: 0,
      published: 0,
      pending_approval: 0,
    }),
  );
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
