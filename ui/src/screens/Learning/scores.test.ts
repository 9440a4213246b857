import { describe, expect, it } from 'vitest';
import { untranslated } from '../../testing/translated';
import { canAddRule, shortScore, signed, weekHeights } from './scores';

describe('learned-rules figures', () => {
  it.each([
    [81.25, '81.3'],
    [78, '78'],
    [78.04, '78'],
    [null, '–'],
    [undefined, '–'],
  ])('short score of %s is %s', (value, shown) => {
    expect(shortScore(value)).toBe(shown);
  });

  it('writes the change since the 30 before with its sign and colour', () => {
    expect(signed(81.25 - 79)).toEqual({ text: '+2.3', good: true });
    expect(signed(0)).toEqual({ text: '+0', good: true });
    expect(signed(-1.5)).toEqual({ text: '-1.5', good: false });
  });

  it('measures weekly bars against 100 unless a week is higher', () => {
    expect(weekHeights([{ avg: 40 }])).toEqual([0.4]);
    expect(weekHeights([{ avg: null }, { avg: 50 }])).toEqual([0, 0.5]);
  });

  it.each([
    ['123456789', false],
    ['  123456789  ', false],
    ['1234567890', true],
  ])('a rule %j can be added: %s', (rule, ok) => {
    expect(canAddRule(rule)).toBe(ok);
  });
});

describe('texts of the learned rules', () => {
  // The words the core answers with: statuses, sources and check types.
  it('translates what a rule row shows of the core', () => {
    const checkTypes = [
      'ai_detection',
      'seo_score',
      'eeat_compliance',
      'readability',
      'content_completeness',
      'tone_of_voice',
      'information_density',
      'other',
    ].map((type) => type.replace(/_/g, ' '));
    expect(
      untranslated(['active', 'candidate', 'quality', 'feedback', 'manual', ...checkTypes]),
    ).toEqual([]);
  });
});
