import { describe, expect, it } from 'vitest';
import { translate } from '../../i18n';
import {
  MESSAGES,
  checkAddress,
  checkCountry,
  checkDomain,
  checkHeaderName,
  checkRange,
  checkSecret,
  checkTemplate,
  domainFromInput,
  isLocalHost,
  newSecret,
  suggestedAddress,
  type Problem,
} from './rules';

// A finding written short: key, level, fix value (or '-' for none), params.
type Expect = [string, 'error' | 'warn', string, Record<string, string>?] | null;

function short(p: Problem | null): Expect {
  if (!p) return null;
  const out: Expect = [p.key, p.level, p.fix ? p.fix.value : '-'];
  if (p.params) out.push(p.params);
  return out;
}

describe('domainFromInput', () => {
  it.each([
    ['  Example.COM  ', 'example.com'],
    ['https://www.Shop.nl/blog/post?x=1#top', 'www.shop.nl'],
    ['ftp://a://b.nl/x', 'b.nl'],
    ['user:pw@host.nl:8080/path', 'host.nl'],
    ['shop.nl?q', 'shop.nl'],
    ['shop.nl#x', 'shop.nl'],
    ['..shop.nl.', 'shop.nl'],
    ['my shop.nl', 'my shop.nl'],
    ['https://', ''],
    ['', ''],
  ])('%j gives %j', (input, host) => expect(domainFromInput(input)).toBe(host));
});

describe('suggestedAddress', () => {
  it.each([
    ['wordpress', 'https://Shop.nl/x', 'https://shop.nl/wp-json/quillory/v1/article'],
    ['laravel', 'shop.nl', 'https://shop.nl/quillory/ingest'],
    ['shopify', 'shop.nl', ''],
    ['custom', 'shop.nl', ''],
    ['wordpress', '  ', ''],
  ])('%s on %j', (platform, domain, address) =>
    expect(suggestedAddress(platform, domain)).toBe(address),
  );
});

describe('newSecret', () => {
  it('is 48 lower-case hex digits, new each time', () => {
    const a = newSecret();
    expect(a).toMatch(/^[0-9a-f]{48}$/);
    expect(newSecret()).not.toBe(a);
  });
});

describe('local hosts', () => {
  it.each([
    ['localhost', true],
    ['127.0.0.1', true],
    ['shop.test', true],
    ['printer.local', true],
    ['app.localhost', true],
    ['127.0.0.2', false],
    ['test', false],
    ['shop.nl', false],
    ['mytest.com', false],
  ])('%s: %s', (host, local) => expect(isLocalHost(host)).toBe(local));
});

describe('domain check', () => {
  it.each<[string, Expect]>([
    ['', null],
    ['   ', null],
    ['shop.nl', null],
    ['my-shop.co.uk', null],
    // Spaces come first, with a fix only when the joined text is a domain.
    ['my shop.nl', ['domain_spaces', 'error', 'myshop.nl']],
    ['my shop', ['domain_spaces', 'error', '-']],
    ['https://my shop.nl', ['domain_spaces', 'error', 'myshop.nl']],
    // The example keeps the www. host and drops the page.
    [
      'https://www.Shop.nl/page',
      ['domain_protocol', 'error', 'www.shop.nl', { example: 'www.shop.nl' }],
    ],
    ['shop.nl/blog', ['domain_path', 'error', 'shop.nl', { example: 'shop.nl' }]],
    ['shop.nl?x=1', ['domain_path', 'error', 'shop.nl', { example: 'shop.nl' }]],
    ['shop.nl#top', ['domain_path', 'error', 'shop.nl', { example: 'shop.nl' }]],
    // A trailing slash alone is the case rule, not the path rule.
    ['shop.nl/', ['domain_case', 'warn', 'shop.nl', { example: 'shop.nl' }]],
    ['shop.nl//', ['domain_case', 'warn', 'shop.nl', { example: 'shop.nl' }]],
    ['  Shop.NL  ', ['domain_case', 'warn', 'shop.nl', { example: 'shop.nl' }]],
    ['Shop', ['domain_case', 'warn', 'shop', { example: 'shop' }]],
    ['shop', ['domain_invalid', 'error', '-']],
    ['-shop.nl', ['domain_invalid', 'error', '-']],
    ['shop.n', ['domain_invalid', 'error', '-']],
    ['shop_1.nl', ['domain_invalid', 'error', '-']],
    // The check judges the cleaned host: a user part or a port passes.
    ['me@shop.nl', null],
    ['shop.nl:8443', null],
  ])('%j', (text, expected) => expect(short(checkDomain(text))).toEqual(expected));
});

describe('address check', () => {
  const WP = 'https://shop.nl/wp-json/quillory/v1/article';
  const LARAVEL = 'https://shop.nl/quillory/ingest';
  it.each<[string, string, string, Expect]>([
    ['', 'wordpress', 'shop.nl', null],
    ['https://sh op.nl', 'custom', 'shop.nl', ['url_spaces', 'error', 'https://shop.nl']],
    ['shop.nl/x', 'custom', '', ['url_scheme', 'error', 'https://shop.nl/x']],
    ['//shop.nl/x', 'custom', '', ['url_scheme', 'error', 'https://shop.nl/x']],
    ['HTTPS://shop.nl/api', 'custom', '', null],
    ['https://', 'wordpress', 'shop.nl', ['url_invalid', 'error', WP]],
    ['https://', 'custom', 'shop.nl', ['url_invalid', 'error', '-']],
    // Plain http only for local hosts, a port included.
    ['http://localhost:8080/hook', 'custom', '', null],
    ['http://127.0.0.1:9000/quillory/ingest', 'laravel', '', null],
    ['http://api.shop.nl/hook', 'custom', '', ['url_http', 'error', 'https://api.shop.nl/hook']],
    ['HTTP://api.shop.nl/hook', 'custom', '', ['url_http', 'error', 'https://api.shop.nl/hook']],
    // Custom stops before the route and host rules.
    ['https://elsewhere.io/anything', 'custom', 'shop.nl', null],
    ['https://shop.nl', 'wordpress', 'shop.nl', ['url_wp_home', 'error', WP, { suggested: WP }]],
    [
      'https://shop.nl/wp-admin/options.php',
      'wordpress',
      'shop.nl',
      ['url_wp_home', 'error', WP, { suggested: WP }],
    ],
    [
      'https://shop.nl/wp-login.php',
      'wordpress',
      'shop.nl',
      ['url_wp_home', 'error', WP, { suggested: WP }],
    ],
    [
      'https://shop.nl/blog',
      'wordpress',
      'shop.nl',
      ['url_wp_path', 'error', WP, { suggested: WP }],
    ],
    // Without a domain the message suggests the placeholder address and offers no fix.
    [
      'https://shop.nl/blog',
      'wordpress',
      '',
      [
        'url_wp_path',
        'error',
        '-',
        { suggested: 'https://example.com/wp-json/quillory/v1/article' },
      ],
    ],
    [`${WP}/`, 'wordpress', 'shop.nl', null],
    [
      'https://shop.nl/',
      'laravel',
      'shop.nl',
      ['url_laravel_home', 'error', LARAVEL, { suggested: LARAVEL }],
    ],
    [
      'https://shop.nl/api',
      'laravel',
      'shop.nl',
      ['url_laravel_path', 'error', LARAVEL, { suggested: LARAVEL }],
    ],
    [LARAVEL, 'laravel', 'shop.nl', null],
    ['https://app.io/hook', 'shopify', 'shop.nl', ['url_shopify_path', 'warn', '-']],
    // Shopify has no host rule.
    ['https://app.io/api/article', 'shopify', 'shop.nl', null],
    // The host rule ignores a leading www. on both sides.
    ['https://shop.nl/wp-json/quillory/v1/article', 'wordpress', 'www.shop.nl', null],
    ['https://www.shop.nl/wp-json/quillory/v1/article', 'wordpress', 'shop.nl', null],
    [
      'https://other.nl/wp-json/quillory/v1/article',
      'wordpress',
      'www.shop.nl',
      ['url_other_host', 'warn', '-', { host: 'other.nl' }],
    ],
  ])('%j on %s with domain %j', (address, platform, domain, expected) =>
    expect(short(checkAddress(address, platform, domain))).toEqual(expected),
  );
});

describe('secret, country, range, header name and body template', () => {
  it.each<[string, () => Problem | null, Expect]>([
    ['empty secret', () => checkSecret(''), null],
    ['15 characters', () => checkSecret('a'.repeat(15)), ['secret_short', 'warn', '-']],
    ['16 characters', () => checkSecret('a'.repeat(16)), null],
    [
      'a long secret with a space',
      () => checkSecret(`${'a'.repeat(20)} b`),
      ['secret_spaces', 'error', `${'a'.repeat(20)}b`],
    ],
    ['short with a space', () => checkSecret('a b'), ['secret_spaces', 'error', 'ab']],
    ['empty country', () => checkCountry(''), null],
    ['NL', () => checkCountry('NL'), null],
    [' be ', () => checkCountry(' be '), null],
    ['three letters', () => checkCountry('Deu'), ['country_format', 'warn', 'de']],
    ['a digit first', () => checkCountry('1a'), ['country_format', 'warn', '-']],
    ['one letter', () => checkCountry('n'), ['country_format', 'warn', '-']],
    ['min above max', () => checkRange(4, 2, 'posts_range'), ['posts_range', 'error', '-']],
    ['min equal to max', () => checkRange(3, 3, 'cluster_range'), null],
    ['no max', () => checkRange(4, null, 'cluster_range'), null],
    ['no min', () => checkRange(undefined, 2, 'cluster_range'), null],
    ['empty header name', () => checkHeaderName('  '), null],
    ['X-API-Key', () => checkHeaderName('X-API-Key'), null],
    ['a space in a header name', () => checkHeaderName('X API'), ['header_name', 'error', '-']],
    ['an underscore', () => checkHeaderName('X_API'), ['header_name', 'error', '-']],
    ['an empty body', () => checkTemplate(' \n '), ['template_empty', 'error', '-']],
    ['a JSON body', () => checkTemplate('{"a": "{{title}}"}'), null],
  ])('%s', (_, run, expected) => expect(short(run())).toEqual(expected));

  it('cuts the parser message to 80 characters', () => {
    const p = checkTemplate('{"a": ' + 'x'.repeat(200));
    expect(p?.key).toBe('template_json');
    expect(p?.params?.error.length).toBeGreaterThan(0);
    expect(p?.params?.error.length).toBeLessThanOrEqual(80);
  });
});

describe('messages', () => {
  it('has a text for each of the 23 keys, in Dutch and Spanish too', () => {
    expect(Object.keys(MESSAGES)).toHaveLength(23);
    for (const text of Object.values(MESSAGES)) {
      expect(translate('nl', text)).not.toBe(text);
      expect(translate('es', text)).not.toBe(text);
    }
  });

  it('fills the placeholders in every language', () => {
    for (const lang of ['en', 'nl', 'es'] as const)
      expect(translate(lang, MESSAGES.domain_protocol, { example: 'shop.nl' })).toContain(
        'shop.nl',
      );
  });
});
