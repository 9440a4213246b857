// The fixed content of the integration guides: tab names, code samples and the comparison.

export const TABS = ['WordPress', 'Laravel', 'Shopify', 'Custom API', 'Compare'] as const;
export type Tab = (typeof TABS)[number];

export const LARAVEL_INSTALL = [
  'composer require quillory/article-inbox',
  'php artisan vendor:publish --tag=quillory-config',
  'php artisan vendor:publish --tag=quillory-migrations',
  'php artisan migrate',
].join('\n');

export const LARAVEL_ENV = [
  'QUILLORY_INGEST_SECRET=put-a-long-random-secret-here',
  '# optional',
  'QUILLORY_BASE_URL=quillory',
  'QUILLORY_STORAGE_DISK=public',
  'QUILLORY_DEDUPE_ON=slug',
].join('\n');

export const LARAVEL_DISTRIBUTE = [
  `php artisan quillory:distribute${' '.repeat(12)}# every cluster`,
  `php artisan quillory:distribute my-topic${' '.repeat(3)}# one cluster`,
].join('\n');

export const SHOPIFY_FILES = [
  'snippets/ql-related-cluster.liquid',
  'snippets/ql-article-type-badge.liquid',
  'snippets/ql-inline-links.liquid',
  'sections/ql-cluster-hub.liquid',
  'assets/ql-quillory.css',
];

export const CUSTOM_BODY = [
  '{',
  '  "title": "…", "content": "<h2>…</h2><p>…</p>", "slug": "…", "excerpt": "…",',
  '  "meta_title": "…", "meta_description": "…", "focus_keyword": "…",',
  '  "secondary_keywords": ["…"], "faq_items": [{"question": "…", "answer": "…"}],',
  '  "featured_image_url": "https://…", "featured_image_alt": "…",',
  '  "status": "publish", "published": true, "publish_date": null,',
  '  "category": "…", "cluster": "…", "article_type": "cluster", "language": "nl"',
  '}',
].join('\n');

export const CUSTOM_TEMPLATE = [
  '{',
  '  "headline": "{{title}}",',
  '  "html": "{{content}}",',
  '  "tags": "{{secondary_keywords}}",',
  '  "live": "{{published}}",',
  '  "meta": { "description": "{{meta_description}}" }',
  '}',
].join('\n');

// Feature, then WordPress, Laravel, Shopify and Custom API: "✓" and "–" are marks, any other
// cell is an interface text.
export const COMPARE_ROWS: readonly (readonly [string, string, string, string, string])[] = [
  ['Publish and update an article', '✓', '✓', 'via the Shopify app', '✓'],
  ['Send as draft', '✓', '✓', 'via the Shopify app', '✓'],
  [
    'Schedule for later (also when your computer is off)',
    '✓',
    '–',
    '–',
    'if your API supports publish_date',
  ],
  ['Featured image from your computer', '✓', '–', '–', 'as base64 in the body'],
  [
    'Images inside the article text',
    '✓',
    'web addresses only',
    'web addresses only',
    'your API decides',
  ],
  ['Internal link placeholders become real links', '✓', '✓', '–', '–'],
  ['FAQ with schema markup', '✓', '✓', 'via the Shopify app', 'sent as data'],
  [
    'Links between the articles of a cluster',
    'plugin, automatic',
    'artisan command',
    'Liquid related-articles block',
    '–',
  ],
  ['Price updates for product articles', '✓', '–', '–', '–'],
  ['Translations to other language sites', '✓', '–', '–', '–'],
];
