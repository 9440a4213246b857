import { describe, expect, it } from 'vitest';
import type { AffiliateProduct } from '../../bridge';
import {
  briefCount,
  buildAffiliateKeyword,
  buildProposals,
  canConfirm,
  createPayload,
  keywordLanguage,
  keywordLines,
  mergeLinks,
  perArticle,
  priceText,
  productKey,
  proposeBrief,
} from './proposals';

const product = (over: Partial<AffiliateProduct>): AffiliateProduct => ({
  ean: '8710000000001',
  title: 'Product',
  price: 10,
  currency: 'EUR',
  image_url: null,
  rating: null,
  rating_count: null,
  brand: null,
  category: null,
  url: 'https://shop.test/p',
  ...over,
});

const seven = Array.from({ length: 7 }, (_, i) => product({ ean: `87100${i}`, title: `P${i}` }));
const YEAR = 2031;
const en = { categoryName: 'Laptops', lang: 'en', year: YEAR };

describe('grouping', () => {
  it('cuts seven products at 3 per article into 3, 3 and 1, and promises 3 briefs', () => {
    const proposals = buildProposals(seven, 'group', 3, en);
    expect(proposals.map((p) => p.products.length)).toEqual([3, 3, 1]);
    expect(briefCount(7, 'group', 3)).toBe(3);
    expect(proposals.flatMap((p) => p.products.map((x) => x.title))).toEqual(
      seven.map((p) => p.title),
    );
  });

  it('makes one proposal a product when single', () => {
    expect(buildProposals(seven, 'single', 3, en)).toHaveLength(7);
    expect(briefCount(7, 'single', 3)).toBe(7);
  });

  it.each([
    ['a number below 2', 1, 2],
    ['no number', 'abc', 2],
    ['an empty field', '', 2],
    ['a fraction', 3.7, 3],
    ['a large value, not capped', 40, 40],
  ])('products per article from %s', (_name, given, used) => {
    expect(perArticle(given)).toBe(used);
  });
});

describe('a roundup proposal', () => {
  const three = [
    product({ ean: '1', brand: 'Acme', category: 'Notebooks' }),
    product({ ean: '2', brand: 'Bolt' }),
    product({ ean: '3', brand: 'Core' }),
  ];

  it.each([
    ['en', 'Top 3 Best Laptops 2031', 'best laptops 2031'],
    ['nl', 'Top 3 Beste Laptops 2031', 'beste laptops 2031'],
    ['es', 'Top 3 Mejor Laptops 2031', 'mejor laptops 2031'],
    ['sv', 'Top 3 Beste Laptops 2031', 'beste laptops 2031'],
  ])('on a %s site gets title and focus keyword from the word table', (lang, title, focus) => {
    const p = proposeBrief(three, 'group', { ...en, lang });
    expect(p.title).toBe(title);
    expect(p.focus_keyword).toBe(focus);
  });

  it('proposes the category keywords, two brands, the cheap and the top keyword', () => {
    expect(proposeBrief(three, 'group', en).secondary_keywords).toEqual([
      'laptops review',
      'laptops buy',
      'laptops compare',
      'laptops price',
      'acme laptops',
      'bolt laptops',
      'best laptops cheap',
      'laptops top 3',
    ]);
  });

  it('skips the focus keyword, repeated brands and empty brands', () => {
    const brands = [product({ brand: '' }), product({ brand: 'Acme' }), product({ brand: 'Acme' })];
    expect(buildAffiliateKeyword(brands, 'Laptops', 'en', 'group', 'Laptops Review')).toEqual([
      'laptops buy',
      'laptops compare',
      'laptops price',
      'acme laptops',
      'best laptops cheap',
      'laptops top 3',
    ]);
  });

  it.each([
    ['the chosen category', 'Laptops', [product({ category: 'Notebooks' })], 'Laptops'],
    ['the first product category', null, [product({ category: 'Notebooks' })], 'Notebooks'],
    ['"Products"', null, [product({ category: '' })], 'Products'],
  ])('takes its label from %s', (_name, categoryName, products, label) => {
    expect(proposeBrief(products, 'group', { ...en, categoryName }).title).toBe(
      `Top 1 Best ${label} 2031`,
    );
  });
});

describe('a single-product proposal', () => {
  const mouse = product({
    ean: '',
    title: 'Acme Pro X1 Wireless Mouse Black',
    brand: 'Acme',
    category: 'Mice',
  });

  it('takes five title words as focus and six keywords in order', () => {
    const p = proposeBrief([mouse], 'single', { categoryName: null, lang: 'en', year: YEAR });
    expect(p.title).toBe('Acme Pro X1 Wireless Mouse Black');
    expect(p.focus_keyword).toBe('acme pro x1 wireless mouse');
    expect(p.secondary_keywords).toEqual([
      'acme pro x1 wireless review',
      'acme mice',
      'mice buy',
      'mice price',
      'acme pro x1 wireless buy',
      'acme mice review',
    ]);
  });

  it('leaves the brand keywords out without a brand and uses Dutch words for sv', () => {
    const plain = { ...mouse, brand: null };
    expect(buildAffiliateKeyword([plain], 'Mice', 'sv', 'single', 'x')).toEqual([
      'acme pro x1 wireless review',
      'mice kopen',
      'mice prijs',
      'acme pro x1 wireless kopen',
    ]);
  });

  it('keys a product without an EAN by its title', () => {
    const p = proposeBrief([mouse], 'single', en);
    expect(p.products[0].ean).toBe('Acme Pro X1 Wireless Mouse Black');
    expect(productKey(product({ ean: '871' }))).toBe('871');
  });
});

describe('the keyword language', () => {
  it.each([
    ['the site state', 'en', 'de', 'en'],
    ['the site', null, 'de', 'de'],
    ['Dutch', '', null, 'nl'],
  ])('comes from %s first', (_name, state, site, lang) => {
    expect(keywordLanguage(state, site)).toBe(lang);
  });
});

describe('review and create', () => {
  it('allows 1 to 50 proposals, each with a title and focus keyword', () => {
    const one = buildProposals(seven, 'single', 2, en);
    expect(canConfirm(one)).toBe(true);
    expect(canConfirm([])).toBe(false);
    expect(canConfirm([{ ...one[0], title: '' }])).toBe(false);
    expect(canConfirm([{ ...one[0], focus_keyword: '' }])).toBe(false);
    const many = Array.from({ length: 51 }, () => one[0]);
    expect(canConfirm(many)).toBe(false);
    expect(canConfirm(many.slice(1))).toBe(true);
  });

  it('keeps 20 trimmed lines of the keyword field, empty ones included', () => {
    const text = [' a ', '', ...Array.from({ length: 25 }, (_, i) => `k${i}`)].join('\n');
    const lines = keywordLines(text);
    expect(lines).toHaveLength(20);
    expect(lines.slice(0, 3)).toEqual(['a', '', 'k0']);
  });

  it('sends empty category and instructions as null and drops empty keywords', () => {
    const [p] = buildProposals([product({ ean: '' })], 'single', 2, en);
    const sent = createPayload([
      { ...p, secondary_keywords: ['a', '', 'b'] },
      { ...p, blog_category_id: '12', writing_instructions: 'Short.' },
    ]);
    expect(sent[0]).toMatchObject({
      secondary_keywords: ['a', 'b'],
      blog_category_id: null,
      writing_instructions: null,
    });
    expect(sent[0].products[0].ean).toBe('Product');
    expect(sent[1]).toMatchObject({ blog_category_id: 12, writing_instructions: 'Short.' });
  });

  it('merges found links per product, replacing a network found again', () => {
    const link = (url: string) => ({ url, price: 9.5, currency: 'EUR' });
    let links = mergeLinks({}, '871', { awin: link('a1') });
    links = mergeLinks(links, '871', { awin: link('a2'), cj: link('c1') });
    links = mergeLinks(links, '872', {});
    expect(links).toEqual({ '871': { awin: link('a2'), cj: link('c1') } });
  });

  it.each([
    [12.5, 'EUR', 'EUR 12.50'],
    [3, null, 'EUR 3.00'],
    [19.999, 'USD', 'USD 20.00'],
    [null, 'EUR', '—'],
  ])('writes the price %s %s as %s', (price, currency, shown) => {
    expect(priceText(price, currency)).toBe(shown);
  });
});
