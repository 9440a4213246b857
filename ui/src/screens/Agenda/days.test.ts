import { describe, expect, it } from 'vitest';
import { dayHeading, dayKey, groupByDay, type AgendaEntry } from './days';

const entry = (id: number, scheduled_at: string | null, created_at: string): AgendaEntry => ({
  id,
  title: `b${id}`,
  status: 'pending',
  scheduled_at,
  created_at,
  article_type: 'supporting',
  site_name: 's',
  cluster_name: null,
  is_estimate: 1,
});

describe('agenda days', () => {
  it('keys an unscheduled brief by its creation date', () => {
    expect(dayKey(entry(1, null, '2025-03-10 23:30:00'))).toBe('2025-03-10');
    expect(dayKey(entry(1, '', '2025-03-10 23:30:00'))).toBe('2025-03-10');
    expect(dayKey(entry(1, '2025-03-12T08:00:00Z', '2025-03-10 23:30:00'))).toBe('2025-03-12');
  });

  it('puts a scheduled and an unscheduled brief of one day in one group, days ascending', () => {
    const groups = groupByDay([
      entry(1, '2025-03-11 09:00:00', '2025-03-01 00:00:00'),
      entry(2, '2025-03-10 09:00:00', '2025-03-01 00:00:00'),
      entry(3, null, '2025-03-10 15:00:00'),
    ]);
    expect(groups.map(([key, list]) => [key, list.map((e) => e.id)])).toEqual([
      ['2025-03-10', [2, 3]],
      ['2025-03-11', [1]],
    ]);
  });

  it.each([
    ['en', 'Monday 10 March'],
    ['es', 'lunes, 10 de marzo'],
    ['nl', 'maandag 10 maart'],
  ] as const)('heads 2025-03-10 in %s as %s', (lang, heading) => {
    expect(dayHeading('2025-03-10', lang)).toBe(heading);
  });
});
