import { describe, expect, it } from 'vitest';
import { untranslated } from '../../testing/translated';
import type { Template } from '../../bridge';
import { draftOf, fieldKey, intentsOf, toSend } from './template';
import { INTENTS, intentLabel } from './template';

const row = (over: Partial<Template>): Template => ({
  id: 3,
  site_id: null,
  site_name: null,
  name: 'Recept',
  description: '',
  instructions: '',
  word_count: 1200,
  match_intents: '[]',
  fields: '[]',
  is_builtin: 0,
  uses: 0,
  created_at: '2026-01-01 10:00:00',
  ...over,
});

describe('template fields', () => {
  it.each([
    ['Cooking time (min)', 'cooking_time_min'],
    ['  Servings ', 'servings'],
    ['Prijs in €', 'prijs_in'],
    ['€ / ★', ''],
    ['Ünïcode Rating', 'n_code_rating'],
  ])('the label %j gives the key %j', (label, key) => {
    expect(fieldKey(label)).toBe(key);
  });

  it('keeps the key of a renamed field, keys new ones by label and drops blank rows', () => {
    const draft = draftOf(row({ fields: '[{"key":"servings","label":"Servings"}]' }));
    draft.fields = [
      { ...draft.fields[0], label: 'Persons' },
      { label: '   ' },
      { label: 'Cooking time (min)' },
    ];
    expect(toSend(draft).fields).toEqual([
      { key: 'servings', label: 'Persons' },
      { key: 'cooking_time_min', label: 'Cooking time (min)' },
    ]);
  });

  it('numbers a new key that another field already uses', () => {
    const draft = draftOf(row({ fields: '[{"key":"servings","label":"Servings"}]' }));
    draft.fields = [
      { label: 'servings!' },
      ...draft.fields,
      { label: 'Servings' },
      { label: 'Servings 2' },
      { label: 'Rating' },
      { label: 'rating' },
      { label: '★' },
      { label: '☆' },
    ];
    const fields = toSend(draft).fields as { key: string }[];
    expect(fields.map((f) => f.key)).toEqual([
      'servings_2',
      'servings',
      'servings_3',
      'servings_2_2',
      'rating',
      'rating_2',
      '',
      '',
    ]);
  });

  it('reads invalid intents as none', () => {
    expect(intentsOf(row({ match_intents: '{broken' }))).toEqual([]);
    expect(draftOf(row({ match_intents: 'null', fields: 'x' }))).toMatchObject({
      match_intents: [],
      fields: [],
    });
    expect(intentsOf(row({ match_intents: '["comparison"]' }))).toEqual(['comparison']);
  });
});

describe('texts of the templates', () => {
  it('translates every content intent', () => {
    // The built-in templates also name the site intents.
    expect(untranslated([...INTENTS, 'practical', 'checklist'].map(intentLabel))).toEqual([]);
  });
});
