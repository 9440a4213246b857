import { describe, expect, it } from 'vitest';
import { untranslated } from '../../testing/translated';
import type { CatalogEntry } from '../../bridge';
import { aiCalls, move, newStepId, numberValue, requiredType } from './steps';
import { GROUPS } from './steps';
import { KIND_LABELS, SOURCE_TEXTS } from './PipelineScreen';

const entry = (type: string, llm_calls: number): CatalogEntry => ({
  type,
  label: type,
  group: 'Writing',
  llm_calls,
  help: '',
  fields: [],
});

describe('pipeline steps', () => {
  it('sums the AI calls of enabled steps, 0 for types the catalogue lacks', () => {
    const catalog = [entry('write', 1), entry('seo_review', 2)];
    const steps = [
      { id: 'a', type: 'write', enabled: true },
      { id: 'b', type: 'seo_review' },
      { id: 'c', type: 'seo_review', enabled: false },
      { id: 'd', type: 'gone_type', enabled: true },
    ];
    expect(aiCalls(steps, catalog)).toBe(3);
  });

  it('gives two steps of one type added under a stopped clock different ids', () => {
    const frozen = 1_700_000_000_000;
    const first = newStepId('custom_llm', [], frozen);
    const second = newStepId('custom_llm', [{ id: first, type: 'custom_llm' }], frozen);
    expect(first).toBe(`custom_llm_${frozen}`);
    expect(second).not.toBe(first);
  });

  it.each([
    ['', null],
    ['  ', null],
    ['0.7', 0.7],
    ['3', 3],
  ])('the number option %j is stored as %s', (text, value) => {
    expect(numberValue(text)).toBe(value);
  });

  it('knows the required step per kind and moves steps within the list', () => {
    expect(requiredType('article')).toBe('write');
    expect(requiredType('product')).toBe('write');
    expect(requiredType('rewrite')).toBe('rewrite');
    expect(move(['a', 'b', 'c'], 0, 1)).toEqual(['b', 'a', 'c']);
    expect(move(['a', 'b'], 1, 2)).toEqual(['a', 'b']);
  });
});

describe('texts of the pipeline', () => {
  it('translates the groups, the kinds and the sources', () => {
    expect(
      untranslated([...GROUPS, ...Object.values(KIND_LABELS), ...Object.values(SOURCE_TEXTS)]),
    ).toEqual([]);
  });
});
