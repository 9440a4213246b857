import { describe, expect, it } from 'vitest';
import { applyProposal } from './BrandStep';
import { roiArguments } from './ScheduleStep';
import {
  listItems,
  listText,
  newSiteDefaults,
  platformOf,
  sameSite,
  setSetting,
  stepFlags,
  withPlatform,
  type EditedSite,
} from './site';

const site = (settings: string, more: Partial<EditedSite> = {}): EditedSite => ({
  ...newSiteDefaults,
  name: 'Shop',
  ...more,
  settings,
});
const settingsAfter = (s: EditedSite): unknown => JSON.parse(s.settings!);

describe('setSetting', () => {
  it.each<[string, string, string[], unknown, unknown]>([
    [
      'invalid text: the first edit leaves only that key',
      '{oops',
      ['review_mode'],
      'draft',
      { review_mode: 'draft' },
    ],
    [
      'a JSON list reads as an empty object',
      '[1,2]',
      ['review_mode'],
      'smart',
      { review_mode: 'smart' },
    ],
    [
      'a nested key makes its objects',
      '{"ga4":{"property_id":"1"}}',
      ['tone_of_voice', 'formality'],
      'formal',
      { ga4: { property_id: '1' }, tone_of_voice: { formality: 'formal' } },
    ],
    [
      'a nested key under a value that is no object replaces it',
      '{"custom":"x"}',
      ['custom', 'method'],
      'PUT',
      { custom: { method: 'PUT' } },
    ],
    [
      'no value removes the key, siblings stay',
      '{"custom":{"update_url":"https://a.nl/{id}","method":"PUT"},"topic_suggestions":[1]}',
      ['custom', 'update_url'],
      undefined,
      { custom: { method: 'PUT' }, topic_suggestions: [1] },
    ],
    ['removing a missing key changes nothing', '{"a":1}', ['review_mode'], undefined, { a: 1 }],
    [
      'null is a value',
      '{}',
      ['cluster_size', 'min_articles'],
      null,
      { cluster_size: { min_articles: null } },
    ],
  ])('%s', (_, before, path, value, after) =>
    expect(settingsAfter(setSetting(site(before), path, value))).toEqual(after),
  );

  it('keeps every other column of the site', () => {
    const s = setSetting(site('{}', { id: 4, domain: 'shop.nl' }), ['review_mode'], 'draft');
    expect(s).toMatchObject({ id: 4, domain: 'shop.nl', name: 'Shop' });
  });
});

describe('the platform', () => {
  it.each([
    ['{}', 'wordpress'],
    ['{"platform":""}', 'wordpress'],
    ['{"platform":"laravel"}', 'laravel'],
  ])('%s reads as %s', (settings, platform) => expect(platformOf(site(settings))).toBe(platform));

  it('WordPress removes the key; others are stored', () => {
    const laravel = site('{"platform":"laravel","ga4":{"a":1}}');
    expect(settingsAfter(withPlatform(laravel, 'wordpress'))).toEqual({ ga4: { a: 1 } });
    expect(settingsAfter(withPlatform(site('{}'), 'custom'))).toEqual({ platform: 'custom' });
  });
});

describe('list fields', () => {
  it.each([
    ['friendly, direct', ['friendly', 'direct']],
    ['friendly, ', ['friendly']],
    [' a ,, b ,', ['a', 'b']],
    ['', []],
    ['one phrase with spaces', ['one phrase with spaces']],
  ])('%j stores %j', (text, items) => expect(listItems(text)).toEqual(items));

  it.each([
    [['a', 'b'], 'a, b'],
    [undefined, ''],
    ['not a list', ''],
  ])('%j shows as %j', (value, text) => expect(listText(value)).toBe(text));
});

describe('step flags', () => {
  const custom = (c: object) => JSON.stringify({ platform: 'custom', custom: c });
  it.each<[string, EditedSite, boolean[]]>([
    ['a new site', { ...newSiteDefaults }, [false, false, false, false, false]],
    ['a domain error', site('{}', { domain: 'shop' }), [true, false, false, false, false]],
    ['a domain warning', site('{}', { domain: 'Shop.nl' }), [false, false, false, false, false]],
    [
      'a WordPress address on the home page',
      site('{}', { domain: 'shop.nl', webhook_url: 'https://shop.nl' }),
      [false, true, false, false, false],
    ],
    ['a secret with a space', site('{}', { api_key: 'a b' }), [false, true, false, false, false]],
    [
      'a short secret only warns',
      site('{}', { api_key: 'short' }),
      [false, false, false, false, false],
    ],
    [
      'a custom header without a name',
      site(custom({ auth_type: 'header', header_name: '' })),
      [false, false, false, false, false],
    ],
    [
      'a custom header name with a space',
      site(custom({ auth_type: 'header', header_name: 'X Key' })),
      [false, true, false, false, false],
    ],
    [
      'a header name that is not sent',
      site(custom({ auth_type: 'bearer', header_name: 'X Key' })),
      [false, false, false, false, false],
    ],
    ['an empty template', site(custom({ format: 'template' })), [false, true, false, false, false]],
    [
      'a template of valid JSON',
      site(custom({ format: 'template', payload_template: '{"a":1}' })),
      [false, false, false, false, false],
    ],
    [
      'min 4 and max 2 articles a day',
      site('{}', { min_posts_per_day: 4, max_posts_per_day: 2 }),
      [false, false, false, true, false],
    ],
    [
      'a cluster range upside down',
      site('{"cluster_size":{"min_articles":20,"max_articles":10}}'),
      [false, false, false, true, false],
    ],
    [
      'a cluster without a maximum',
      site('{"cluster_size":{"min_articles":20,"max_articles":null}}'),
      [false, false, false, false, false],
    ],
  ])('%s', (_, s, flags) => expect(stepFlags(s, '')).toEqual(flags));

  it('does not judge a key that still holds the mask of the stored one', () => {
    const masked = site('{}', { id: 3, api_key: '••••••••' });
    expect(stepFlags({ ...masked, api_key: '•••• ab' }, '•••• ab')[1]).toBe(false);
    expect(stepFlags({ ...masked, api_key: '•••• abc' }, '•••• ab')[1]).toBe(true);
  });
});

describe('the ROI fields', () => {
  it('are sent only after a change, with what the other fields show', () => {
    expect(roiArguments(site('{}'), {})).toBeNull();
    expect(roiArguments(site('{}'), { cost_per_article: '0.1' })).toEqual({
      conversionValue: 25,
      currency: 'EUR',
      costPerArticle: 0.1,
      costPerPillar: 0.2,
    });
    const stored = site('{"roi_config":{"conversion_value":40,"currency":"USD"}}');
    expect(roiArguments(stored, { cost_per_pillar: '' })).toEqual({
      conversionValue: 40,
      currency: 'USD',
      costPerArticle: 0.05,
      costPerPillar: 0,
    });
  });
});

describe('a proposal', () => {
  it('replaces the brand and schedule and keeps every other key', () => {
    const before = site(
      '{"tone_of_voice":{"writing_style":"old"},"writing_prompts":{"other":1},"ga4":{"a":1}}',
    );
    const after = applyProposal(
      before,
      {
        summary: 'S',
        tone_of_voice: {
          formality: 'informal',
          audience_type: 'dog owners',
          tone_descriptors: ['warm'],
        },
        extra_instructions: 'proposed',
        search_intents: ['practical'],
        cluster_size: { min_articles: 5, max_articles: 9 },
        min_posts_per_day: 2,
        max_posts_per_day: 3,
        total_posts_target: 60,
        review_mode: 'draft',
      },
      'edited rules',
    );
    expect(settingsAfter(after)).toEqual({
      tone_of_voice: {
        formality: 'informal',
        audience_type: 'dog owners',
        tone_descriptors: ['warm'],
      },
      writing_prompts: { other: 1, extra_instructions: 'edited rules' },
      search_intents: ['practical'],
      cluster_size: { min_articles: 5, max_articles: 9 },
      review_mode: 'draft',
      ga4: { a: 1 },
    });
    expect(after).toMatchObject({
      min_posts_per_day: 2,
      max_posts_per_day: 3,
      total_posts_target: 60,
    });
  });
});

describe('sameSite', () => {
  const intents = (list: string[]) => JSON.stringify({ search_intents: list });
  it.each<[string, Partial<EditedSite>, Partial<EditedSite>, boolean]>([
    [
      'intents unticked and ticked again, in another order',
      { settings: intents(['informational', 'practical']) },
      { settings: intents(['practical', 'informational']) },
      true,
    ],
    [
      'days unticked and ticked again, in another order',
      { excluded_days: '[0,6]' },
      { excluded_days: '[6,0]' },
      true,
    ],
    ['no intents and an emptied list', { settings: '{}' }, { settings: intents([]) }, true],
    ['no days and an emptied list', { excluded_days: '' }, { excluded_days: '[]' }, true],
    [
      'another intent',
      { settings: intents(['informational']) },
      { settings: intents(['practical']) },
      false,
    ],
    ['another day', { excluded_days: '[0]' }, { excluded_days: '[1]' }, false],
    ['paused', { is_active: 1 }, { is_active: 0 }, false],
  ])('%s', (_what, a, b, same) => {
    expect(sameSite({ ...newSiteDefaults, ...a }, { ...newSiteDefaults, ...b })).toBe(same);
  });
});
