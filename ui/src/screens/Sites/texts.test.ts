import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { untranslated } from '../../testing/translated';
import { MESSAGES } from './rules';
import { REVIEW_MODES, SEARCH_INTENTS, WEEKDAYS, platformGuides, setupQuestions } from './texts';

// What platform detection reports arrives filled in and is shown through the tables.
const EVIDENCE = [
  'Shopify theme files / headers found',
  'WordPress files (wp-content / wp-json) found',
  'Laravel session cookie found',
  'The Quillory plugin answers on /wp-json/quillory/v1/health',
  'WordPress REST API answers on /wp-json/',
  ...[401, 405, 503].map(
    (status) => `The Quillory ingest route exists (/quillory/ingest answered ${status})`,
  ),
  ...['Wix', 'Squarespace', 'Webflow', 'Jimdo', 'Weebly'].map((name) => `${name} markers found`),
];

// The core's fixed refusals of a site's connection test and of a send, shown through the tables.
const REFUSALS = [
  'This site has no secret. Create one and enter the same secret in WordPress under Settings → Quillory.',
  "WordPress refused the secret. Enter the same secret as in WordPress under Settings → Quillory, and check that this computer's clock is right.",
  'The plugin answers, but not at this address (404). Articles go to …/wp-json/quillory/v1/article.',
  'The server rejected the secret (401). Check QUILLORY_INGEST_SECRET.',
  'Endpoint not found (404). The URL should end in /quillory/ingest.',
  'Ingest is disabled on the server: set QUILLORY_INGEST_SECRET in its .env.',
  "The site refused the secret. Check it under Sites → Edit → Connect: it must match the one set on the site, and this computer's clock must be right.",
];

// The literal keys the screen's files hand to `t`.
function keysInSources(): string[] {
  const dir = join(process.cwd(), 'src', 'screens', 'Sites');
  const call = /\bt\(\s*(?:'((?:[^'\\]|\\.)*)'|"((?:[^"\\]|\\.)*)")/g;
  const keys: string[] = [];
  for (const file of readdirSync(dir).filter((f) => /\.tsx?$/.test(f) && !f.includes('.test.')))
    for (const m of readFileSync(join(dir, file), 'utf8').matchAll(call))
      keys.push((m[1] ?? m[2]).replace(/\\(.)/g, '$1'));
  return keys;
}

describe('the texts of the sites screen', () => {
  it('finds the keys in the sources', () => expect(keysInSources().length).toBeGreaterThan(150));

  it.each<[string, () => string[]]>([
    ['what the files pass to t', keysInSources],
    ['the field messages', () => Object.values(MESSAGES)],
    [
      'the platform guides',
      () =>
        Object.values(platformGuides)
          .flatMap((g) => [g.tagline, ...g.steps])
          .concat('Custom API'),
    ],
    ['the setup questions', () => setupQuestions.flatMap((q) => [q.question, q.example])],
    [
      'the choices',
      () => [...REVIEW_MODES.map(([, label]) => label), ...SEARCH_INTENTS, ...WEEKDAYS],
    ],
    ['the evidence lines of platform detection', () => EVIDENCE],
    ['the refusals of the connection test and of a send', () => REFUSALS],
  ])('has Dutch and Spanish for %s', (_, keys) => expect(untranslated(keys())).toEqual([]));
});
