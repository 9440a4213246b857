import type { SiteInput } from '../../bridge';
import { parseJsonOr, sameForm } from '../../frame';
import {
  checkAddress,
  checkDomain,
  checkHeaderName,
  checkRange,
  checkSecret,
  checkTemplate,
  isError,
} from './rules';

// The site object the editor works on: a row of `list_sites` or a new site. The settings
// and the excluded weekdays stay JSON text all the time, as the row holds them.
export type EditedSite = SiteInput & { settings?: string; excluded_days?: string };

export const newSiteDefaults: EditedSite = {
  name: '',
  domain: '',
  language: 'nl',
  country: 'nl',
  webhook_url: '',
  api_key: '',
  wordpress_url: '',
  serper_api_key: '',
  min_posts_per_day: 1,
  max_posts_per_day: 1,
  is_active: 1,
  total_posts_target: 100,
  excluded_days: '[]',
  settings: '{}',
};

export type Settings = Record<string, unknown>;

export function settingsOf(site: EditedSite): Settings {
  const value = parseJsonOr<unknown>(site.settings, {});
  return value !== null && typeof value === 'object' && !Array.isArray(value)
    ? (value as Settings)
    : {};
}

// Sets one key of the settings (a path into nested objects, each made when missing) or
// removes it when there is no value; every other key stays as it was.
export function setSetting(site: EditedSite, path: readonly string[], value?: unknown): EditedSite {
  const root = settingsOf(site);
  let node = root;
  for (const key of path.slice(0, -1)) {
    const next = node[key];
    if (next === null || typeof next !== 'object' || Array.isArray(next)) node[key] = {};
    node = node[key] as Settings;
  }
  const last = path[path.length - 1];
  if (value === undefined) delete node[last];
  else node[last] = value;
  return { ...site, settings: JSON.stringify(root) };
}

export function getSetting(site: EditedSite, path: readonly string[]): unknown {
  let node: unknown = settingsOf(site);
  for (const key of path) {
    if (node === null || typeof node !== 'object' || Array.isArray(node)) return undefined;
    node = (node as Settings)[key];
  }
  return node;
}

export function textSetting(site: EditedSite, path: readonly string[], fallback = ''): string {
  const value = getSetting(site, path);
  return typeof value === 'string'
    ? value
    : value === undefined || value === null
      ? fallback
      : String(value);
}

// The platform the site publishes to; a missing key means WordPress.
export function platformOf(site: EditedSite): string {
  const value = getSetting(site, ['platform']);
  return typeof value === 'string' && value !== '' ? value : 'wordpress';
}

export function withPlatform(site: EditedSite, platform: string): EditedSite {
  return setSetting(site, ['platform'], platform === 'wordpress' ? undefined : platform);
}

// The items of a comma-separated list field, each trimmed, empty ones dropped.
export function listItems(text: string): string[] {
  return text
    .split(',')
    .map((item) => item.trim())
    .filter((item) => item !== '');
}

export function listText(value: unknown): string {
  return Array.isArray(value) ? value.map(String).join(', ') : '';
}

export function numberOrNull(value: unknown): number | null {
  if (value === null || value === undefined || value === '') return null;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
}

export function weekdays(site: EditedSite): number[] {
  const value = parseJsonOr<unknown>(site.excluded_days, []);
  return Array.isArray(value) ? value.filter((d): d is number => typeof d === 'number') : [];
}

// Whether a secret field still holds the mask the core sent for a stored secret.
export function isKeptSecret(value: unknown, stored: unknown): boolean {
  return typeof stored === 'string' && stored !== '' && value === stored;
}

export type StepFlags = [boolean, boolean, boolean, boolean, boolean];

// Which steps hold a field error. `storedKey` is the masked key the editor opened with:
// while the field still holds it, the stored secret is kept and not judged.
export function stepFlags(site: EditedSite, storedKey: unknown): StepFlags {
  const domain = String(site.domain ?? '');
  const platform = platformOf(site);
  const key = String(site.api_key ?? '');
  const secret = isKeptSecret(key, storedKey) ? null : checkSecret(key);
  let custom = false;
  if (platform === 'custom') {
    const auth = textSetting(site, ['custom', 'auth_type'], 'bearer');
    const format = textSetting(site, ['custom', 'format'], 'standard');
    custom =
      (auth === 'header' &&
        isError(checkHeaderName(textSetting(site, ['custom', 'header_name'])))) ||
      (format === 'template' &&
        checkTemplate(textSetting(site, ['custom', 'payload_template'])) !== null);
  }
  const connect =
    isError(checkAddress(String(site.webhook_url ?? ''), platform, domain)) ||
    isError(secret) ||
    custom;
  const schedule =
    isError(
      checkRange(
        numberOrNull(site.min_posts_per_day),
        numberOrNull(site.max_posts_per_day),
        'posts_range',
      ),
    ) ||
    isError(
      checkRange(
        numberOrNull(getSetting(site, ['cluster_size', 'min_articles'])),
        numberOrNull(getSetting(site, ['cluster_size', 'max_articles'])),
        'cluster_range',
      ),
    );
  return [isError(checkDomain(domain)), connect, false, schedule, false];
}

// Whether two sites would be stored alike: the settings read, an empty value as no value, and
// the ticked search intents and weekdays as sets, in whatever order they were ticked.
export function sameSite(a: EditedSite, b: EditedSite): boolean {
  const stored = (site: EditedSite) => {
    const settings = settingsOf(site);
    const intents = settings.search_intents;
    return {
      ...site,
      settings: Array.isArray(intents)
        ? { ...settings, search_intents: intents.map(String).sort() }
        : settings,
      excluded_days: weekdays(site).sort((x, y) => x - y),
    };
  };
  return sameForm(stored(a), stored(b));
}
