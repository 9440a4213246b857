import { useCallback, useState } from 'react';
import {
  api,
  errorText,
  useLiveData,
  useScopedData,
  type Category,
  type PriceHistoryRow,
  type ProductArticleRow,
  type ProductBriefRow,
  type Site,
} from '../../bridge';
import {
  ActionButton,
  ActionNotice,
  EmptyState,
  Field,
  Loaded,
  Modal,
  Notice,
  Opening,
  Page,
  SaveButton,
  Select,
  SitePicker,
  StatusBadge,
  chosenSite,
  formatDateTime,
  formatPrice,
  shownValue,
  useAction,
  useLoads,
  told,
  NO_CHOICE,
  useDraft,
  useSaveThenClose,
} from '../../frame';
import { useLang } from '../../i18n';
import { TagInput } from './TagInput';

interface PageForm {
  title: string;
  focusKeyword: string;
  secondaryKeywords: string[];
  productNames: string[];
  category: string;
}

const EMPTY_FORM: PageForm = {
  title: '',
  focusKeyword: '',
  secondaryKeywords: [],
  productNames: [],
  category: '',
};

export const canCreate = (siteKnown: boolean, f: PageForm): boolean =>
  siteKnown && f.title.trim() !== '' && f.focusKeyword.trim() !== '' && f.productNames.length > 0;

export function ProductsScreen() {
  const { t, lang } = useLang();
  // None until the list arrives: the rows are asked for the first site, not for all sites.
  const [siteList, , sitesLoad] = useLiveData<Site[] | null>(api.listSites, null);
  const sites = siteList ?? [];
  const [siteId, setSiteId] = useState<number | null>(null);
  const site = chosenSite(sites, siteId);
  const scope = site?.id ?? null;
  const known = siteList !== null;
  const [articles, reloadArticles, articlesLoad] = useScopedData<
    ProductArticleRow[],
    number | null
  >((siteId) => api.productArticlesList({ siteId }), [], scope, known);
  const [briefs, reloadBriefs, briefsLoad] = useScopedData<ProductBriefRow[], number | null>(
    (siteId) => api.productBriefsList({ siteId }),
    [],
    scope,
    known,
  );
  const [categories, , categoriesLoad] = useScopedData<Category[], number | null>(
    (siteId) => api.listCategories({ siteId }),
    [],
    scope,
    known,
  );
  const load = useLoads(sitesLoad, articlesLoad, briefsLoad, categoriesLoad);
  const [notice, setNotice] = useState('');
  const [formOpen, setFormOpen] = useState(false);
  // The form stays while its window is closed, not when the screen is.
  const draft = useDraft(EMPTY_FORM, { name: 'product-page', choice: site?.id });
  const { form } = draft;
  const [history, setHistory] = useState<ProductArticleRow | null>(null);

  const reload = () => {
    reloadArticles();
    reloadBriefs();
  };
  const edit = draft.set;
  const categoryOptions = [
    { value: '', label: t('None') },
    ...categories
      .filter((c) => c.site_id === site?.id)
      .map((c) => ({ value: String(c.id), label: c.name })),
  ];
  const setCategory = useCallback((category: string) => edit('category', category), [edit]);
  // A category belongs to its site: another site starts the choice anew.
  const chooseSite = (id: number | null) => {
    setSiteId(id);
    setCategory('');
  };

  // While the run lasts the notice says so; its failure shows beside the button.
  const runPricesLeft = {
    scope: NO_CHOICE,
    what: told('The prices were not checked', 'prices'),
    stale: reload,
    // The prices checked show in the pages read again after it.
    shownIn: articlesLoad.answered,
  };
  const runPrices = useAction(async () => {
    setNotice(t('Checking prices…'));
    try {
      const r = await api.productPricesRunNow({ force: true });
      setNotice(
        `✓ ${t('Prices checked: {updated} updated, {skipped} skipped, {failed} failed', { ...r })}`,
      );
      reload();
    } catch (e) {
      setNotice('');
      throw e;
    }
  }, runPricesLeft);

  // A refusal keeps the window open with the form as it is, and shows in the window. A second
  // Create while one runs would queue a second page: it is refused in words.
  const createLeft = {
    scope: scope,
    what: told('The product page "{title}" was not created', `new:${draft.form.title}`, {
      title: draft.form.title,
    }),
    stale: reload,
  };
  const create = useAction(
    draft.sending((sent: PageForm) => {
      if (site === null) return Promise.reject(new Error('Add a site first.'));
      const category = shownValue(sent.category, categoryOptions);
      return api
        .productPageCreate({
          siteId: site.id,
          title: sent.title,
          focusKeyword: sent.focusKeyword,
          secondaryKeywords: sent.secondaryKeywords,
          productNames: sent.productNames,
          categoryId: category === '' ? null : Number(category),
        })
        .then(() => {
          setNotice(`✓ ${t('Product page queued')}`);
          reload();
          return true;
        });
    }),
    createLeft,
  );
  const onCreate = useSaveThenClose(create, draft.dirty, () => setFormOpen(false));

  const checked = (stamp: string | null) => (stamp ? formatDateTime(stamp) : t('never'));

  const newPage = (
    <button
      type="button"
      className="button primary"
      disabled={!site}
      onClick={() => {
        create.clear();
        setFormOpen(true);
      }}
    >
      {t('+ New product page')}
    </button>
  );

  return (
    <Page
      title={t('Product pages')}
      actions={
        <>
          <SitePicker sites={sites} load={sitesLoad} value={siteId} onChange={chooseSite} />
          <ActionButton action={runPrices} onClick={() => void runPrices.run()}>
            {runPrices.busy ? t('Checking…') : t('Check prices now')}
          </ActionButton>
          {newPage}
        </>
      }
    >
      <Notice text={notice} />
      <ActionNotice action={runPrices} />
      <Loaded load={load}>
        {briefs.length > 0 && (
          <section className="card">
            <h2>{t('In the queue')}</h2>
            <ul className="plain-list">
              {briefs.map((b) => (
                <li key={b.id} className="row-spread">
                  <span>
                    <strong>{b.title}</strong>
                    <br />
                    <span className="muted small">
                      {b.focus_keyword} ·{' '}
                      {b.scheduled_at ? formatDateTime(b.scheduled_at) : t('unscheduled')}
                      {b.error && <span className="bad"> · {errorText(b.error)}</span>}
                    </span>
                  </span>
                  <StatusBadge status={b.status} />
                </li>
              ))}
            </ul>
          </section>
        )}
        {articles.length === 0 ? (
          <EmptyState action={briefs.length === 0 ? newPage : undefined}>
            {t('No product pages yet. Create one to start tracking prices.')}
          </EmptyState>
        ) : (
          <section className="card">
            <table className="data-table">
              <thead>
                <tr>
                  <th>{t('Article')}</th>
                  <th>{t('Status')}</th>
                  <th>{t('Tracked links')}</th>
                  <th>{t('Last price check')}</th>
                  <th aria-label={t('History')} />
                </tr>
              </thead>
              <tbody>
                {articles.map((a) => (
                  <tr key={a.id}>
                    <td>
                      <strong>{a.title}</strong>
                      <br />
                      <span className="muted small">{a.site_name}</span>
                    </td>
                    <td>
                      <StatusBadge status={a.status} />
                    </td>
                    <td>{a.tracked_links}</td>
                    <td>{checked(a.last_checked)}</td>
                    <td className="end">
                      <button type="button" className="link-button" onClick={() => setHistory(a)}>
                        {t('History')} ({a.history_count})
                      </button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </section>
        )}
      </Loaded>
      {formOpen && (
        <Modal title={t('New product page')} wide onClose={() => setFormOpen(false)}>
          <Field label={t('Page title')} hint={t('Max 500 characters')}>
            <input
              value={form.title}
              maxLength={500}
              onChange={(e) => edit('title', e.target.value)}
            />
          </Field>
          <Field label={t('Focus keyword')}>
            <input
              value={form.focusKeyword}
              maxLength={255}
              onChange={(e) => edit('focusKeyword', e.target.value)}
            />
          </Field>
          <TagInput
            label={t('Secondary keywords')}
            hint={t('Press Enter or comma to add')}
            max={20}
            values={form.secondaryKeywords}
            onChange={(secondaryKeywords) => edit('secondaryKeywords', secondaryKeywords)}
          />
          <TagInput
            label={t('Product names')}
            hint={t('1 to 15 products')}
            placeholder={t('Add a product name')}
            max={15}
            values={form.productNames}
            onChange={(productNames) => edit('productNames', productNames)}
          />
          <Field label={t('Category')}>
            <Select value={form.category} options={categoryOptions} onChange={setCategory} />
          </Field>
          <div className="button-row end">
            <button type="button" className="button" onClick={() => setFormOpen(false)}>
              {t('Cancel')}
            </button>
            <SaveButton action={create} disabled={!canCreate(!!site, form)} onClick={onCreate}>
              {t('Create')}
            </SaveButton>
          </div>
          <ActionNotice action={create} />
        </Modal>
      )}
      {history && (
        <Opening
          key={history.id}
          title={t('Price history: {title}', { title: history.title })}
          wide
          loader={() => api.productPriceHistory({ articleId: history.id })}
          onClose={() => setHistory(null)}
        >
          {(rows: PriceHistoryRow[]) => (
            <Modal
              title={t('Price history: {title}', { title: history.title })}
              wide
              onClose={() => setHistory(null)}
            >
              {rows.length === 0 ? (
                <EmptyState>{t('No prices recorded yet.')}</EmptyState>
              ) : (
                <table className="data-table">
                  <thead>
                    <tr>
                      <th>{t('Fetched')}</th>
                      <th>{t('EAN')}</th>
                      <th>{t('Provider')}</th>
                      <th>{t('Price')}</th>
                    </tr>
                  </thead>
                  <tbody>
                    {rows.map((r) => (
                      <tr key={r.id}>
                        <td>{formatDateTime(r.fetched_at)}</td>
                        <td className="mono">{r.ean}</td>
                        <td>{r.provider}</td>
                        <td>{formatPrice(Number(r.price), r.currency, lang)}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              )}
            </Modal>
          )}
        </Opening>
      )}
    </Page>
  );
}
