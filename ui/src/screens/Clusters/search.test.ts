import { describe, expect, it } from 'vitest';
import { matchingClusters } from './search';

const clusters = [{ name: 'garden tools' }, { name: 'Kitchen Knives' }];

describe('matchingClusters', () => {
  it.each([
    ['', ['garden tools', 'Kitchen Knives']],
    ['   ', ['garden tools', 'Kitchen Knives']],
    ['GARDEN', ['garden tools']],
    ['  knives ', ['Kitchen Knives']],
    ['boats', []],
  ])('%j finds %j', (search, names) => {
    expect(matchingClusters(clusters, search).map((c) => c.name)).toEqual(names);
  });
});
