import { describe, expect, it } from 'vitest';
import { averageQuality, countOf, lastWeek, needsSetup, NO_STATS } from './stats';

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

  it('draws all seven days up to today in UTC, a day without briefs at 0', () => {
    const day = (d: string, total: number) => ({
      day: d,
      total,
      published: 1,
      pending_approval: 0,
    });
    // 00:30 in Amsterdam is still the day before in the store's UTC.
    const week = lastWeek(
      [day('2026-03-09', 2), day('2026-03-13', 8)],
      new Date('2026-03-14T00:30:00+01:00'),
    );
    expect(week.map((d) => [d.day.slice(5), d.total])).toEqual([
      ['03-07', 0],
      ['03-08', 0],
      ['03-09', 2],
      ['03-10', 0],
      ['03-11', 0],
      ['03-12', 0],
      ['03-13', 8],
    ]);
    expect(week[2].published).toBe(1);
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
