import { describe, expect, it } from 'vitest';
import { untranslated } from '../../testing/translated';
import { STANDARD, changedValues, choiceList, fromAnswer, isLongKey } from './models';
import { REVIEW_MODES } from './SettingsScreen';

describe('the model picker', () => {
  it.each([
    ['12345678', false],
    [' 123456789 ', true],
    ['        123', false],
    ['••••', true],
    ['••••wxyz', true],
    ['', false],
  ])('the key %j counts as long: %s', (key, long) => {
    expect(isLongKey(key)).toBe(long);
  });

  it('keeps the standard recommendations when the live list has none', () => {
    const got = fromAnswer(
      { all: ['gpt-5', 'gpt-4o'], recommended: [], recommended_image: [] },
      'openai',
      'chat',
    );
    expect(got.recommended).toBe(STANDARD.openai);
    expect(choiceList('gpt-4o', got.recommended, got.all, true).more).toEqual(['gpt-5']);
  });

  it('lists image models first for the image picker', () => {
    const got = fromAnswer(
      { all: ['gpt-4o', 'gpt-image-1'], image: ['gpt-image-1'], recommended_image: [] },
      'openai',
      'image',
    );
    expect(got).toEqual({ recommended: STANDARD.image, all: ['gpt-image-1', 'gpt-4o'] });
  });

  it('puts a stored model that nothing offers first', () => {
    expect(choiceList('my-finetune', STANDARD.openai, [], false).own).toBe('my-finetune');
    expect(choiceList('gpt-4o', STANDARD.openai, [], false).own).toBeNull();
    expect(choiceList('gpt-5', STANDARD.openai, ['gpt-5'], true).own).toBeNull();
    expect(choiceList('gpt-5', STANDARD.openai, ['gpt-5'], false).own).toBe('gpt-5');
  });

  it('saves only what changed', () => {
    expect(changedValues({}, {})).toEqual({});
    expect(
      changedValues(
        { openai_api_key: '••••abcd', daily_jobs_date: '2026-12-13', lead_days: '7' },
        { openai_api_key: '••••abcd', daily_jobs_date: '2026-12-13', lead_days: '3' },
      ),
    ).toEqual({ lead_days: '3' });
    expect(changedValues({ openai_api_key: '••••abcd' }, { openai_api_key: '' })).toEqual({
      openai_api_key: '',
    });
  });
});

describe('texts of the settings', () => {
  it('translates the model tags and the review modes', () => {
    const tags = Object.values(STANDARD).flatMap((list) => list.map((m) => m.tag));
    expect(
      untranslated([...tags, ...REVIEW_MODES.flatMap(([, title, body]) => [title, body])]),
    ).toEqual([]);
  });
});
