import {
  call,
  type Id,
  type PriceHistoryRow,
  type PriceRun,
  type ProductArticleRow,
  type ProductBriefRow,
} from '../../bridge';

// The product-page commands. They join `api` once the core registers them; until then the
// screen's loads fail silently, as any failed load does.
export const productCommands = {
  // Answers the new brief's id.
  productPageCreate: ({
    siteId,
    title,
    focusKeyword,
    secondaryKeywords,
    productNames,
    categoryId,
  }: {
    siteId: Id;
    title: string;
    focusKeyword: string;
    secondaryKeywords: string[];
    productNames: string[];
    categoryId: Id | null;
  }) =>
    call<Id>('product_page_create', {
      siteId,
      title,
      focusKeyword,
      secondaryKeywords,
      productNames,
      categoryId,
    }),
  productBriefsList: ({ siteId }: { siteId: Id | null }) =>
    call<ProductBriefRow[]>('product_briefs_list', { siteId }),
  productArticlesList: ({ siteId }: { siteId: Id | null }) =>
    call<ProductArticleRow[]>('product_articles_list', { siteId }),
  productPriceHistory: ({ articleId }: { articleId: Id }) =>
    call<PriceHistoryRow[]>('product_price_history', { articleId }),
  productPricesRunNow: ({ force }: { force: boolean }) =>
    call<PriceRun>('product_prices_run_now', { force }),
};
