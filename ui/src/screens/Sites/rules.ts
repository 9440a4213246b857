// The site editor's field rules: pure checks of what the user types, run on every change
// before anything reaches the core. Each check answers the first finding that fires.

export type Level = 'error' | 'warn';

export interface Problem {
  key: string;
  level: Level;
  params?: Record<string, string>;
  fix?: { label: string; value: string };
}

// Shown in the Domain hint and in the message of an unusable domain.
export const EXAMPLE_DOMAIN = 'mydogblog.com';
// Stands in for the domain in a suggested address while the Domain field is empty.
export const PLACEHOLDER_DOMAIN = 'example.com';

const FIX = 'Fix it';
const USE_SUGGESTED = 'Use the suggested address';

const DOMAIN_PATTERN = /^(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9-]{2,}$/;
const LOCAL_SUFFIXES = ['.test', '.local', '.localhost'];

export const MESSAGES: Record<string, string> = {
  domain_spaces: 'A domain has no spaces.',
  domain_protocol: 'Remove https:// — enter only the domain, for example {example}.',
  domain_path: 'Enter only the domain, without a page after it, for example {example}.',
  domain_case: 'Use lowercase and no slash at the end: {example}.',
  domain_invalid: `This does not look like a website address. It should look like ${EXAMPLE_DOMAIN}.`,
  url_spaces: 'The address has spaces in it.',
  url_scheme: 'The address must start with https://',
  url_invalid: 'This is not a valid address.',
  url_http: 'Use https:// instead of http:// — plain http is blocked by most websites.',
  url_wp_home:
    'That is your website address, not the plugin address. The plugin address is {suggested}',
  url_wp_path: 'For WordPress the address must end in /wp-json/quillory/v1/article — {suggested}',
  url_laravel_home: 'That is your website address. The package address is {suggested}',
  url_laravel_path: 'For Laravel the address must end in /quillory/ingest — {suggested}',
  url_shopify_path: 'The Shopify app address normally ends in /api/article.',
  url_other_host:
    'This address belongs to another website ({host}) than the domain above. Is that intended?',
  secret_spaces: 'The secret has spaces in it.',
  secret_short: 'This secret is short. Use at least 16 characters — press Create a secret.',
  country_format: 'Use 2 letters, for example nl, be, de or us.',
  header_name: 'A header name can only contain letters, digits and dashes.',
  template_empty: 'Write the JSON body you want to send, or choose another body format.',
  template_json: 'This is not valid JSON ({error}).',
  posts_range: 'The minimum cannot be higher than the maximum.',
  cluster_range: 'The minimum cannot be higher than the maximum.',
};

// The English text of a finding, the key of its translation.
export function messageOf(problem: Problem): string {
  return MESSAGES[problem.key] ?? problem.key;
}

export function isLocalHost(host: string): boolean {
  const h = host.toLowerCase();
  return (
    h === 'localhost' || h === '127.0.0.1' || LOCAL_SUFFIXES.some((suffix) => h.endsWith(suffix))
  );
}

export function domainFromInput(text: string): string {
  let s = text.trim().toLowerCase();
  const scheme = s.lastIndexOf('://');
  if (scheme >= 0) s = s.slice(scheme + 3);
  s = s.split(/[/?#]/, 1)[0];
  const at = s.lastIndexOf('@');
  if (at >= 0) s = s.slice(at + 1);
  s = s.split(':', 1)[0];
  return s.replace(/^\.+|\.+$/g, '');
}

const ADDRESS_PATHS: Record<string, string> = {
  wordpress: '/wp-json/quillory/v1/article',
  laravel: '/quillory/ingest',
};

export function suggestedAddress(platform: string, domain: string): string {
  const d = domainFromInput(domain);
  const path = ADDRESS_PATHS[platform];
  return d === '' || path === undefined ? '' : `https://${d}${path}`;
}

export function newSecret(): string {
  const bytes = new Uint8Array(24);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

const fixTo = (value: string, label = FIX) => ({ label, value });

export function checkDomain(text: string): Problem | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const n = domainFromInput(text);
  if (/\s/.test(trimmed)) {
    const joined = n.replace(/\s+/g, '');
    return {
      key: 'domain_spaces',
      level: 'error',
      ...(DOMAIN_PATTERN.test(joined) ? { fix: fixTo(joined) } : {}),
    };
  }
  if (text.includes('://'))
    return { key: 'domain_protocol', level: 'error', params: { example: n }, fix: fixTo(n) };
  if (/[/?#]/.test(trimmed.replace(/\/+$/, '')))
    return { key: 'domain_path', level: 'error', params: { example: n }, fix: fixTo(n) };
  if (/[A-Z]/.test(trimmed) || trimmed.endsWith('/'))
    return { key: 'domain_case', level: 'warn', params: { example: n }, fix: fixTo(n) };
  if (!DOMAIN_PATTERN.test(n)) return { key: 'domain_invalid', level: 'error' };
  return null;
}

function parseUrl(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

// The route each receiving package listens on, with the findings for the home page and for
// any other page.
const ROUTES: Record<string, { path: string; home: string; other: string }> = {
  wordpress: { path: ADDRESS_PATHS.wordpress, home: 'url_wp_home', other: 'url_wp_path' },
  laravel: { path: ADDRESS_PATHS.laravel, home: 'url_laravel_home', other: 'url_laravel_path' },
};

const withoutWww = (host: string) => host.replace(/^www\./, '');

export function checkAddress(address: string, platform: string, domain: string): Problem | null {
  const f = address.trim();
  if (f === '') return null;
  const p = suggestedAddress(platform, domain);
  if (/\s/.test(f)) return { key: 'url_spaces', level: 'error', fix: fixTo(f.replace(/\s+/g, '')) };
  if (!/^https?:\/\//i.test(f))
    return { key: 'url_scheme', level: 'error', fix: fixTo(`https://${f.replace(/^\/+/, '')}`) };
  const url = parseUrl(f);
  if (url === null)
    return {
      key: 'url_invalid',
      level: 'error',
      ...(p !== '' ? { fix: fixTo(p, USE_SUGGESTED) } : {}),
    };
  if (url.protocol === 'http:' && !isLocalHost(url.hostname))
    return { key: 'url_http', level: 'error', fix: fixTo(f.replace(/^http:/i, 'https:')) };
  if (platform === 'custom') return null;
  const g = url.pathname.replace(/\/+$/, '');
  const route = ROUTES[platform];
  if (route && !g.endsWith(route.path)) {
    const home =
      g === '' ||
      (platform === 'wordpress' && (g.includes('/wp-admin') || g.includes('/wp-login')));
    return {
      key: home ? route.home : route.other,
      level: 'error',
      params: { suggested: p !== '' ? p : suggestedAddress(platform, PLACEHOLDER_DOMAIN) },
      ...(p !== '' ? { fix: fixTo(p, USE_SUGGESTED) } : {}),
    };
  }
  if (platform === 'shopify')
    return g.endsWith('/api/article') ? null : { key: 'url_shopify_path', level: 'warn' };
  const w = withoutWww(domainFromInput(domain));
  if (w !== '' && !withoutWww(url.hostname).endsWith(w))
    return { key: 'url_other_host', level: 'warn', params: { host: url.hostname } };
  return null;
}

export function checkSecret(secret: string): Problem | null {
  if (secret === '') return null;
  if (/\s/.test(secret))
    return { key: 'secret_spaces', level: 'error', fix: fixTo(secret.replace(/\s+/g, '')) };
  if (secret.length < 16) return { key: 'secret_short', level: 'warn' };
  return null;
}

export function checkCountry(text: string): Problem | null {
  if (text === '') return null;
  const trimmed = text.trim();
  if (/^[A-Za-z]{2}$/.test(trimmed)) return null;
  const start = /^[A-Za-z]{2}/.exec(trimmed);
  return {
    key: 'country_format',
    level: 'warn',
    ...(start ? { fix: fixTo(start[0].toLowerCase()) } : {}),
  };
}

type Bound = number | null | undefined;

export function checkRange(min: Bound, max: Bound, key: string): Problem | null {
  if (min === null || min === undefined || max === null || max === undefined) return null;
  return min > max ? { key, level: 'error' } : null;
}

export function checkHeaderName(name: string): Problem | null {
  const trimmed = name.trim();
  if (trimmed === '') return null;
  return /^[A-Za-z0-9-]+$/.test(trimmed) ? null : { key: 'header_name', level: 'error' };
}

export function checkTemplate(text: string): Problem | null {
  if (text.trim() === '') return { key: 'template_empty', level: 'error' };
  try {
    JSON.parse(text);
    return null;
  } catch (e) {
    const error = (e instanceof Error ? e.message : String(e)).slice(0, 80);
    return { key: 'template_json', level: 'error', params: { error } };
  }
}

export const isError = (p: Problem | null): boolean => p?.level === 'error';
