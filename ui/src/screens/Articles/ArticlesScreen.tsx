import { useLayoutEffect, useRef, useState } from 'react';
import {
  api,
  useLiveData,
  type ArticleSummary,
  type Category,
  type LoadStatus,
} from '../../bridge';
import {
  ActionButton,
  ActionNotice,
  EmptyState,
  Loaded,
  Page,
  ScoreBadge,
  StatusBadge,
  actedOn,
  askConfirm,
  focusMain,
  formatDateTime,
  useAction,
  useLoads,
  useRowFocus,
  useStored,
  useSubView,
  type ScreenProps,
  told,
  NO_CHOICE,
} from '../../frame';
import { useLang } from '../../i18n';
import { ArticleEditor, loadArticle } from './ArticleEditor';

export function ArticlesScreen({ initialArticle }: ScreenProps) {
  const { t } = useLang();
  const [articles, reload, articlesLoad] = useLiveData<ArticleSummary[]>(api.listArticles, []);
  const [categories, , categoriesLoad] = useLiveData<Category[]>(
    () => api.listCategories({ siteId: null }),
    [],
  );
  const load = useLoads(articlesLoad, categoriesLoad);
  const [opening, setOpening] = useState<number | null>(initialArticle);
  // A failure shows at the row, which stays; a row gone leaves the focus on a neighbour.
  const list = useRef<HTMLUListElement>(null);
  const rowGone = useRowFocus(list);
  const titleOf = (id: number) => articles.find((a) => a.id === id)?.title ?? `#${id}`;
  const removeLeft = {
    scope: NO_CHOICE,
    what: (id: number) => told('The article "{title}" was not deleted', id, { title: titleOf(id) }),
    stale: reload,
  };
  const remove = useAction(
    (id: number) =>
      api.deleteArticle({ id }).then(() => {
        rowGone(id);
        reload();
      }),
    removeLeft,
  );

  // The editor replaces the list: the keyboard goes on from the top of it, and back in the
  // list from the row that was opened (the list when that row is gone).
  const left = useRef<number | null>(null);
  const open = (id: number) => {
    focusMain();
    setOpening(id);
  };
  useLayoutEffect(() => {
    const id = left.current;
    if (opening !== null || id === null) return;
    left.current = null;
    const row = list.current?.querySelector<HTMLElement>(`:scope > li[data-id="${id}"]`);
    (row?.querySelector<HTMLElement>('button') ?? list.current ?? undefined)?.focus();
  }, [opening]);

  if (opening !== null) {
    return (
      <OpenArticle
        key={opening}
        id={opening}
        categories={categories}
        categoriesLoad={categoriesLoad}
        onBack={() => {
          left.current = opening;
          focusMain();
          setOpening(null);
        }}
        onChanged={reload}
      />
    );
  }

  return (
    <Page title={t('Articles')}>
      <Loaded load={load}>
        {articles.length === 0 ? (
          <EmptyState>{t('No articles yet. Generate one from the content queue.')}</EmptyState>
        ) : (
          <ul
            className="card plain-list article-list"
            ref={list}
            tabIndex={-1}
            aria-label={t('Articles')}
          >
            {articles.map((a) => (
              <li key={a.id} className="row-spread" data-id={a.id}>
                <span>
                  <strong>{a.title}</strong>
                  <br />
                  <span className="muted small">
                    {a.site_name} · {a.focus_keyword} ·{' '}
                    {a.publish_at
                      ? `${t('publish')} ${formatDateTime(a.publish_at)}`
                      : `${t('created')} ${formatDateTime(a.created_at)}`}
                  </span>
                </span>
                <span className="row">
                  <ScoreBadge score={a.quality_score} failed={a.failed_checks} />
                  <StatusBadge status={a.status} />
                  <button type="button" className="button small" onClick={() => open(a.id)}>
                    {t('Open')}
                  </button>
                  <ActionButton
                    action={remove}
                    busy={remove.busy && actedOn(remove, a.id)}
                    className="icon-button"
                    aria-label={t('Delete {title}', { title: a.title })}
                    onClick={() =>
                      void askConfirm(t('Delete this article?')).then((yes) => {
                        if (yes) void remove.run(a.id);
                      })
                    }
                  >
                    ✕
                  </ActionButton>
                </span>
                <ActionNotice action={remove} shown={actedOn(remove, a.id)} />
              </li>
            ))}
          </ul>
        )}
      </Loaded>
    </Page>
  );
}

// The open article is loaded once; "data-changed" reloads only the list. Until it has loaded
// the page says so (or why not, with Retry), and Back leads to the list.
function OpenArticle({
  id,
  categories,
  categoriesLoad,
  onBack,
  onChanged,
}: {
  id: number;
  categories: Category[];
  categoriesLoad: LoadStatus;
  onBack: () => void;
  onChanged: () => void;
}) {
  const { t } = useLang();
  useSubView();
  const open = useStored(() => loadArticle(api, id), [id]);
  const load = useLoads(open, categoriesLoad);
  if (load.status === 'ready' && open.data) {
    return (
      <ArticleEditor
        initial={open.data}
        categories={categories}
        onBack={onBack}
        onChanged={onChanged}
      />
    );
  }
  return (
    <Page
      title={t('Edit article')}
      load={{ ...load, drawn: false }}
      actions={
        <button type="button" className="button" onClick={onBack}>
          {t('← Back')}
        </button>
      }
    />
  );
}
