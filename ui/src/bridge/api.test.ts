import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fakeBridge, type FakeDoor } from '../testing/fakeDoor';
import { api, call } from './api';
import { setBridge } from './bridge';
import { errorText } from './errorText';

let door: FakeDoor;

beforeEach(() => {
  const fake = fakeBridge();
  door = fake.door;
  door.handlers = new Proxy({}, { get: () => () => null });
  setBridge(fake.bridge);
});

afterEach(() => setBridge(null));

describe('api', () => {
  it.each([
    [
      'listBriefs without arguments',
      () => api.listBriefs(),
      'list_briefs',
      { status: null, siteId: null, search: null },
    ],
    [
      'listAgenda for one site',
      () => api.listAgenda(3),
      'list_agenda',
      { siteId: 3, clusterId: null },
    ],
    [
      'listCategories for all sites',
      () => api.listCategories(),
      'list_categories',
      { siteId: null },
    ],
    [
      'pipelineStats for all sites',
      () => api.pipelineStats(undefined),
      'pipeline_stats',
      { siteId: null },
    ],
    ['topicSuggest', () => api.topicSuggest(5), 'topic_generate_suggestions', { id: 5 }],
    [
      'topicGenerate',
      () => api.topicGenerate(5, true),
      'topic_generate_cluster',
      { id: 5, fromSuggestions: true },
    ],
    [
      'updateBrief',
      () => api.updateBrief(9, 'Title', 'kw', ['a', 'b'], 'Be brief'),
      'update_brief',
      {
        id: 9,
        title: 'Title',
        focusKeyword: 'kw',
        secondaryKeywords: ['a', 'b'],
        instructions: 'Be brief',
      },
    ],
    ['getSettings', () => api.getSettings(), 'get_settings', {}],
    ['call without arguments', () => call('list_sites'), 'list_sites', {}],
    [
      'call drops undefined values',
      () => call('add_briefs', { siteId: 1, templateId: undefined }),
      'add_briefs',
      { siteId: 1 },
    ],
  ])('%s', async (_name, run, cmd, args) => {
    await run();
    expect(door.calls).toEqual([{ cmd, args }]);
    expect(Object.keys(door.calls[0].args)).toEqual(Object.keys(args));
  });

  it('rejects with the core error text', async () => {
    door.handlers = {
      delete_site: () => Promise.reject('This site has published articles and cannot be removed'),
    };
    await expect(api.deleteSite(1)).rejects.toBe(
      'This site has published articles and cannot be removed',
    );
  });
});

describe('errorText', () => {
  it.each([
    ['a string as it is', 'Brief not found', 'Brief not found'],
    ['an empty string', '', ''],
    [
      'an error object by its message',
      new Error('update endpoint did not respond'),
      'update endpoint did not respond',
    ],
    ['a plain object with a message', { message: 'Command x not found' }, 'Command x not found'],
    ['a non-text message', { message: 404 }, '404'],
    ['an object whose message is null by its text form', { message: null }, '[object Object]'],
    ['an object without a message by its text form', { code: 3 }, '[object Object]'],
    ['a number', 42, '42'],
    ['nothing', undefined, 'undefined'],
  ])('%s', (_name, failure, text) => {
    expect(errorText(failure)).toBe(text);
  });
});
