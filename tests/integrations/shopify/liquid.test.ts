// The Shopify bundle's Liquid files rendered with liquidjs for fake articles. Shopify's own tags
// and filters that the files use ({% schema %}) are stood in for here.
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../../..');
const require = createRequire(path.join(repo, 'ui/package.json'));
const { Liquid } = require('liquidjs');
const bundle = path.join(repo, 'integrations/shopify/plugin-shopify-quillory');

const engine = new Liquid({ root: [path.join(bundle, 'snippets'), path.join(bundle, 'sections')], extname: '.liquid' });
type Token = { name?: string };
engine.registerTag('schema', {
  // Skips everything up to {% endschema %}.
  parse(_token: Token, remain: Token[]) {
    let token = remain.shift();
    while (token && token.name !== 'endschema') token = remain.shift();
  },
  render() {
    return '';
  },
});

type Article = { title: string; url: string; content?: string; metafields: { custom: Record<string, { value: unknown }> } };

function article(title: string, type: string, keyword = ''): Article {
  return {
    title,
    url: `/blogs/news/${title.toLowerCase().replace(/[^a-z]+/g, '-')}`,
    metafields: { custom: { article_type: { value: type }, focus_keyword: { value: keyword } } },
  };
}

// A pillar, two cluster articles and the links between them, as the metafields hold them.
function cluster() {
  const pillar = article('All tents', 'pillar', 'tents');
  const light = article('Light <b>tents</b>', 'cluster', 'light tents');
  const family = article('Family tents', 'comparison');
  for (const a of [pillar, light, family]) a.metafields.custom.cluster = { value: [pillar, light, family] };
  light.metafields.custom.pillar = { value: pillar };
  family.metafields.custom.pillar = { value: pillar };
  return { pillar, light, family };
}

const render = (file: string, scope: object) => engine.renderFile(file, scope) as Promise<string>;
const squash = (html: string) => html.replace(/\s+/g, ' ').trim();

describe('ql-article-type-badge', () => {
  it.each([
    ['pillar', '<span class="ql-badge ql-badge--pillar">Pillar</span>'],
    [' Commercial_hard ', '<span class="ql-badge ql-badge--other">Commercial hard</span>'],
    ['<script>x</script>', '<span class="ql-badge ql-badge--other">&lt;script&gt;x&lt;/script&gt;</span>'],
    ['', ''],
  ])('type %j', async (type, expected) => {
    expect(squash(await render('ql-article-type-badge', { article: article('A', type) }))).toBe(expected);
  });
});

describe('ql-related-cluster', () => {
  it('lists the pillar first, then the other cluster articles, escaped', async () => {
    const { family } = cluster();
    const html = squash(await render('ql-related-cluster', { article: family }));
    const links = [...html.matchAll(/<a href="([^"]+)">/g)].map((m) => m[1]);
    expect(links).toEqual(['/blogs/news/all-tents', '/blogs/news/light-b-tents-b-']);
    expect(html).toContain('Light &lt;b&gt;tents&lt;/b&gt;');
    expect(html).toContain('ql-related__item--pillar');
    expect(html).toContain('<h2 class="ql-related__title" id="ql-related-title">Related articles</h2>');
  });

  it('shows nothing for an article outside a cluster', async () => {
    expect(squash(await render('ql-related-cluster', { article: article('Alone', 'cluster') }))).toBe('');
  });
});

describe('ql-inline-links', () => {
  it('adds links under text without links, keeping the text as it is', async () => {
    const { light } = cluster();
    light.content = '<p>Tents keep you dry.</p>';
    const html = await render('ql-inline-links', { article: light });
    expect(html.startsWith('<p>Tents keep you dry.</p>')).toBe(true);
    expect(squash(html)).toContain(
      '<p class="ql-inline-links">Read more: <a href="/blogs/news/all-tents">tents</a>, <a href="/blogs/news/family-tents">Family tents</a></p>',
    );
  });

  it('leaves articles that already contain links alone', async () => {
    const { light } = cluster();
    light.content = '<p>See <a href="https://example.test">this</a>.</p>';
    expect(await render('ql-inline-links', { article: light })).toBe(light.content);
  });
});

describe('ql-cluster-hub', () => {
  it('shows the pillar and its cluster, marking the current article', async () => {
    const { light } = cluster();
    const html = squash(await render('ql-cluster-hub', { article: light, section: { settings: { heading: '' } } }));
    expect(html).toContain('<h2 class="ql-hub__title">All tents</h2>');
    expect(html).toContain('<a href="/blogs/news/all-tents">All tents</a><span class="ql-badge ql-badge--pillar">Pillar</span>');
    expect(html).toContain('ql-hub__card ql-hub__card--current');
    expect(html.match(/ql-hub__card/g)).toHaveLength(3);
    expect(html).not.toContain('schema');
  });
});
