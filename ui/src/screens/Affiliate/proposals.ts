import type { AffiliateLink, AffiliateProduct, AffiliateBriefInput } from '../../bridge';
import { formatNumber } from '../../frame/format';

export type Grouping = 'group' | 'single';

export interface Words {
  review: string;
  buy: string;
  compare: string;
  price: string;
  best: string;
  cheap: string;
  top: string;
}

// The words of the proposed keywords, lower case and without accents as people search.
export const affiliateWords: Record<string, Words> = {
  nl: {
    review: 'review',
    buy: 'kopen',
    compare: 'vergelijken',
    price: 'prijs',
    best: 'beste',
    cheap: 'goedkoop',
    top: 'top',
  },
  en: {
    review: 'review',
    buy: 'buy',
    compare: 'compare',
    price: 'price',
    best: 'best',
    cheap: 'cheap',
    top: 'top',
  },
  es: {
    review: 'resena',
    buy: 'comprar',
    compare: 'comparar',
    price: 'precio',
    best: 'mejor',
    cheap: 'barato',
    top: 'top',
  },
  de: {
    review: 'test',
    buy: 'kaufen',
    compare: 'vergleich',
    price: 'preis',
    best: 'beste',
    cheap: 'guenstig',
    top: 'top',
  },
  fr: {
    review: 'avis',
    buy: 'acheter',
    compare: 'comparatif',
    price: 'prix',
    best: 'meilleur',
    cheap: 'pas cher',
    top: 'top',
  },
  pt: {
    review: 'review',
    buy: 'comprar',
    compare: 'comparar',
    price: 'preco',
    best: 'melhor',
    cheap: 'barato',
    top: 'top',
  },
  it: {
    review: 'recensione',
    buy: 'comprare',
    compare: 'confronto',
    price: 'prezzo',
    best: 'migliore',
    cheap: 'economico',
    top: 'top',
  },
};

export const wordsFor = (lang: string): Words =>
  Object.hasOwn(affiliateWords, lang) ? affiliateWords[lang] : affiliateWords.nl;

// Products without an EAN are told apart, and sent, by their title.
export const productKey = (p: Pick<AffiliateProduct, 'ean' | 'title'>): string =>
  p.ean ? p.ean : p.title;

const present = (s: string | null | undefined): s is string => !!s && s !== '';

// The site state's language, else the site's, else Dutch.
export function keywordLanguage(
  stateLanguage: string | null | undefined,
  siteLanguage: string | null | undefined,
): string {
  if (present(stateLanguage)) return stateLanguage;
  if (present(siteLanguage)) return siteLanguage;
  return 'nl';
}

const firstWords = (title: string, n: number) => title.split(' ').slice(0, n).join(' ');

// At most eight secondary keywords for a proposal, none of them the focus keyword.
export function buildAffiliateKeyword(
  products: readonly AffiliateProduct[],
  category: string,
  lang: string,
  grouping: Grouping,
  focus: string,
): string[] {
  const c = category.toLowerCase();
  const w = wordsFor(lang);
  const f = focus.toLowerCase();
  const out: string[] = [];
  const add = (...parts: string[]) => {
    const k = parts.join(' ').trim().toLowerCase();
    if (k !== '' && !out.includes(k) && k !== f) out.push(k);
  };
  if (grouping === 'group') {
    add(c, w.review);
    add(c, w.buy);
    add(c, w.compare);
    add(c, w.price);
    const brands: string[] = [];
    for (const p of products) {
      const b = p.brand ?? '';
      if (b !== '' && !brands.includes(b)) brands.push(b);
    }
    for (const b of brands.slice(0, 2)) add(b.toLowerCase(), c);
    add(w.best, c, w.cheap);
    add(c, w.top, String(products.length));
  } else {
    const first = products[0];
    const t = firstWords(first?.title ?? '', 4).toLowerCase();
    const b = (first?.brand ?? '').toLowerCase();
    add(t, w.review);
    if (b !== '') add(b, c);
    add(c, w.buy);
    add(c, w.price);
    add(t, w.buy);
    if (b !== '') add(b, c, w.review);
  }
  return out.slice(0, 8);
}

export interface Proposal {
  title: string;
  focus_keyword: string;
  secondary_keywords: string[];
  products: AffiliateProduct[];
  // A category id of the site, or '' for none.
  blog_category_id: string;
  writing_instructions: string;
  // Product key → network id → link.
  affiliate_links: Record<string, Record<string, AffiliateLink>>;
}

export interface ProposalContext {
  // The network category the products were found under, if one was chosen.
  categoryName: string | null;
  lang: string;
  year: number;
}

const capitalised = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

export function proposeBrief(
  products: readonly AffiliateProduct[],
  grouping: Grouping,
  { categoryName, lang, year }: ProposalContext,
): Proposal {
  const label = [categoryName, products[0]?.category].find(present) ?? 'Products';
  const best = wordsFor(lang).best;
  let title: string;
  let focus: string;
  if (grouping === 'single') {
    const name = products[0]?.title ?? '';
    focus = firstWords(name, 5).toLowerCase();
    title = name;
  } else {
    focus = `${best} ${label.toLowerCase()} ${year}`;
    title = `Top ${products.length} ${capitalised(best)} ${label} ${year}`;
  }
  return {
    title,
    focus_keyword: focus,
    secondary_keywords: buildAffiliateKeyword(products, label, lang, grouping, focus),
    products: products.map((p) => ({ ...p, ean: productKey(p) })),
    blog_category_id: '',
    writing_instructions: '',
    affiliate_links: {},
  };
}

// Any value below 2, or no number at all, counts as 2; larger values are not capped.
export function perArticle(value: unknown): number {
  const n = Math.trunc(Number(value));
  return Number.isFinite(n) && n >= 2 ? n : 2;
}

export function briefCount(selected: number, grouping: Grouping, per: number): number {
  return grouping === 'single' ? selected : Math.ceil(selected / perArticle(per));
}

// One proposal per product, or per run of `per` products in selection order.
export function buildProposals(
  selection: readonly AffiliateProduct[],
  grouping: Grouping,
  per: number,
  context: ProposalContext,
): Proposal[] {
  if (grouping === 'single') return selection.map((p) => proposeBrief([p], 'single', context));
  const size = perArticle(per);
  const out: Proposal[] = [];
  for (let i = 0; i < selection.length; i += size)
    out.push(proposeBrief(selection.slice(i, i + size), 'group', context));
  return out;
}

export const MAX_BRIEFS = 50;
// Products asked for a search page.
export const PAGE_SIZE = 20;

export const canConfirm = (proposals: readonly Proposal[]): boolean =>
  proposals.length >= 1 &&
  proposals.length <= MAX_BRIEFS &&
  proposals.every((p) => p.title !== '' && p.focus_keyword !== '');

// The secondary-keyword text area: lines trimmed, the first 20 kept, empty ones too.
export const keywordLines = (text: string): string[] =>
  text
    .split(/\r?\n|\r/)
    .map((l) => l.trim())
    .slice(0, 20);

// What `affiliate_create_briefs` receives for the proposals.
export function createPayload(proposals: readonly Proposal[]): AffiliateBriefInput[] {
  return proposals.map((p) => ({
    title: p.title,
    focus_keyword: p.focus_keyword,
    secondary_keywords: (p.secondary_keywords ?? []).filter((k) => k !== ''),
    products: p.products,
    blog_category_id: p.blog_category_id === '' ? null : Number(p.blog_category_id),
    writing_instructions: p.writing_instructions === '' ? null : p.writing_instructions,
    affiliate_links: p.affiliate_links,
  }));
}

// Links found again for a product replace the earlier ones of the same network.
export function mergeLinks(
  links: Proposal['affiliate_links'],
  key: string,
  found: Record<string, AffiliateLink>,
): Proposal['affiliate_links'] {
  if (Object.keys(found).length === 0) return links;
  return { ...links, [key]: { ...links[key], ...found } };
}

export const linkCount = (proposals: readonly Proposal[]): number =>
  proposals.reduce(
    (n, p) => n + Object.values(p.affiliate_links).reduce((m, l) => m + Object.keys(l).length, 0),
    0,
  );

// The currency (EUR when none), a space and two decimals in the form of the language shown;
// "—" without a price.
export function priceText(price: number | null | undefined, currency?: string | null): string {
  if (price === null || price === undefined || Number.isNaN(Number(price))) return '—';
  return `${currency || 'EUR'} ${formatNumber(Number(price), 2, 2)}`;
}
