import { describe, expect, it } from 'vitest';
import { averageQuality, barHeights, countOf, dayLabel, needsSetup, NO_STATS } from './stats';

describe('dashboard figures', () => {
  it.each([
    [
      'groups without an average pull the mean down',
      [
        { status: 'published', n: 4, avg_quality: 80 },
        { status: 'draft', n: 1, avg_quality: null },
      ],
      '64.0',
    ],
    ['one decimal always', [{ status: 'published', n: 2, avg_quality: 81.54 }], '81.5'],
    ['no groups', [], '–'],
    ['groups of none', [{ status: 'draft', n: 0, avg_quality: null }], '0.0'],
  ])('average quality: %s', (_name, articles, shown) => {
    expect(averageQuality(articles)).toBe(shown);
  });

  it('measures bars against the busiest day, and at least against 1', () => {
    const day = (d: string, total: number) => ({
      day: d,
      total,
      published: 0,
      pending_approval: 0,
    });
    expect(barHeights([day('2026-03-04', 2), day('2026-03-05', 8)])).toEqual([0.25, 1]);
    expect(barHeights([day('2026-03-05', 0)])).toEqual([0]);
    expect(dayLabel('2026-03-05')).toBe('03-05');
  });

  it('adds the writing statuses together and counts missing ones as 0', () => {
    const stats = {
      ...NO_STATS,
      briefs: [
        { status: 'writing', n: 2 },
        { status: 'quality_check', n: 1 },
        { status: 'rewriting', n: 3 },
      ],
    };
    expect(countOf(stats, 'writing', 'quality_check', 'rewriting')).toBe(6);
    expect(countOf(stats, 'failed')).toBe(0);
  });

  it.each([
    [0, { anthropic_api_key: '••••' }, true],
    [1, {}, true],
    [1, { openai_api_key: '' }, true],
    [1, { openai_api_key: '••••abcd' }, false],
  ])('%i site(s) with %o: getting started shown = %s', (sites, settings, shown) => {
    expect(needsSetup(sites, settings)).toBe(shown);
  });
});
