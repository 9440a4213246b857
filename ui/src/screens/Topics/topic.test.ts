import { describe, expect, it } from 'vitest';
import { linesOf, listOf, toggledIdeas } from './topic';

describe('topic helpers', () => {
  it.each([
    ['approved', 'rejected'],
    ['rejected', 'approved'],
    ['pending', 'approved'],
    [undefined, 'approved'],
  ])('an idea %s toggles to %s and leaves the others', (from, to) => {
    const ideas = [
      { id: 1, name: 'a', status: from },
      { id: 2, name: 'b', status: 'pending' },
    ];
    expect(toggledIdeas(ideas, 1).map((i) => i.status)).toEqual([to, 'pending']);
  });

  it.each([
    ['["a","b"]', ['a', 'b']],
    [['a'], ['a']],
    ['not json', []],
    ['{"a":1}', []],
    [null, []],
  ])('reads %j as %j', (value, list) => {
    expect(listOf(value)).toEqual(list);
  });

  it('sends typed keyword lines trimmed, without empty lines', () => {
    expect(linesOf('best hiking boots \n\n  trail shoes')).toEqual([
      'best hiking boots',
      'trail shoes',
    ]);
  });
});
