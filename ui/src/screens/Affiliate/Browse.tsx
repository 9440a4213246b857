import type { AffiliateCategory, AffiliateProduct, AffiliateSearchResult } from '../../bridge';
import { ActionButton, ActionNotice, Loaded, type Action, type LoadState } from '../../frame';
import { useLang } from '../../i18n';
import { PAGE_SIZE, priceText, productKey } from './proposals';

// Step 1: the network's categories on the left, a search and the product cards on the right.
export function Browse({
  categories,
  categoriesLoad,
  category,
  onCategory,
  searchText,
  onSearchText,
  onSearch,
  search,
  busy,
  result,
  page,
  selection,
  onToggle,
  onClear,
}: {
  categories: AffiliateCategory[];
  categoriesLoad: LoadState;
  category: AffiliateCategory | null;
  onCategory: (c: AffiliateCategory | null) => void;
  searchText: string;
  onSearchText: (text: string) => void;
  onSearch: (page: number) => void;
  search: Pick<Action<never, unknown>, 'busy' | 'notice'>;
  // Some action runs: the search buttons wait.
  busy: boolean;
  result: AffiliateSearchResult | null;
  page: number;
  selection: AffiliateProduct[];
  onToggle: (p: AffiliateProduct) => void;
  onClear: () => void;
}) {
  const { t } = useLang();
  const chosen = new Set(selection.map(productKey));
  return (
    <div className="affiliate-browse">
      <nav className="card affiliate-categories">
        <button
          type="button"
          className={category === null ? 'category-entry active' : 'category-entry'}
          onClick={() => onCategory(null)}
        >
          {t('All products')}
        </button>
        <Loaded load={categoriesLoad}>
          {categories.map((c) => (
            // A category searches at once: not while a search runs.
            <button
              type="button"
              key={c.id}
              className={category?.id === c.id ? 'category-entry active' : 'category-entry'}
              disabled={search.busy}
              onClick={() => onCategory(c)}
            >
              {c.name}
              {c.product_count !== undefined && c.product_count !== null && (
                <span className="muted"> ({c.product_count})</span>
              )}
            </button>
          ))}
          {categories.length === 0 && (
            <p className="muted small">{t('This network has no category list. Use search.')}</p>
          )}
        </Loaded>
      </nav>
      <div className="affiliate-results">
        <div className="field-row">
          <input
            type="search"
            aria-label={t('Search')}
            value={searchText}
            placeholder={
              category ? t('Search in {name}…', { name: category.name }) : t('Search products…')
            }
            onChange={(e) => onSearchText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') onSearch(1);
            }}
          />
          <ActionButton action={search} disabled={busy && !search.busy} onClick={() => onSearch(1)}>
            {search.busy ? t('Searching…') : t('Search')}
          </ActionButton>
        </div>
        <ActionNotice action={search} />
        <p className="muted small">
          {t('{n} selected', { n: selection.length })}
          {selection.length > 0 && (
            <>
              {' '}
              <button type="button" className="link-button" onClick={onClear}>
                {t('clear')}
              </button>
            </>
          )}
        </p>
        {result === null ? (
          <p className="muted">{t('Search or pick a category to see products.')}</p>
        ) : result.products.length === 0 ? (
          <p className="muted">{t('No products found.')}</p>
        ) : (
          <div className="product-grid">
            {result.products.map((p) => (
              <ProductCard
                key={productKey(p)}
                product={p}
                selected={chosen.has(productKey(p))}
                onToggle={() => onToggle(p)}
              />
            ))}
          </div>
        )}
        {result !== null && (
          <div className="row-spread">
            <span className="muted small">
              {t('{n} result(s) · page {page}', { n: result.total, page })}
            </span>
            <span className="button-row">
              <button
                type="button"
                className="button"
                disabled={busy || page <= 1}
                onClick={() => onSearch(page - 1)}
              >
                {t('Previous')}
              </button>
              <button
                type="button"
                className="button"
                disabled={busy || page * PAGE_SIZE >= result.total}
                onClick={() => onSearch(page + 1)}
              >
                {t('Next page')}
              </button>
            </span>
          </div>
        )}
      </div>
    </div>
  );
}

function ProductCard({
  product: p,
  selected,
  onToggle,
}: {
  product: AffiliateProduct;
  selected: boolean;
  onToggle: () => void;
}) {
  const { t } = useLang();
  const facts = [
    p.brand,
    p.rating !== null && p.rating !== undefined ? `★ ${p.rating} (${p.rating_count ?? 0})` : null,
    p.ean ? `EAN ${p.ean}` : t('no EAN'),
  ].filter((x) => !!x);
  return (
    <label className={selected ? 'card product-card selected' : 'card product-card'}>
      <input type="checkbox" checked={selected} onChange={onToggle} />
      {p.image_url ? (
        <img className="product-image" src={p.image_url} alt="" />
      ) : (
        <span className="product-image" aria-hidden="true" />
      )}
      <span className="product-text">
        <strong className="clamp-2">{p.title}</strong>
        <span>{priceText(p.price, p.currency)}</span>
        <span className="muted small">{facts.join(' · ')}</span>
      </span>
    </label>
  );
}
