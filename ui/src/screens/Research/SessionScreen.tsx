import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import {
  api,
  errorText,
  useLiveData,
  type ResearchCluster,
  type ResearchSessionView,
} from '../../bridge';
import {
  ActionButton,
  ActionNotice,
  Notice,
  Page,
  Select,
  formatNumber,
  useAction,
  useLeaveUnsaved,
  useLoads,
  useSubView,
  told,
} from '../../frame';
import { useLang } from '../../i18n';
import {
  INTENTS,
  nextSort,
  numberOrNull,
  pageCount,
  scoreColour,
  segments,
  showScore,
} from './figures';
import { ResearchBadge } from './ResearchBadge';

const COLUMNS: [string, string][] = [
  ['Keyword', 'keyword'],
  ['Intent', 'intent_type'],
  ['Weakness', 'serp_weakness_score'],
  ['Volume', 'volume_proxy_score'],
  ['CPC', 'cpc_proxy_score'],
  ['Score', 'opportunity_score'],
];

const SCORE_FILTERS: [string, string][] = [
  ['70+ excellent', '70'],
  ['50+ good', '50'],
  ['30+ average', '30'],
];

const LEGEND = ['70+ excellent', '50-69 good', '30-49 average'];

export function SessionScreen({ id, onBack }: { id: number; onBack: () => void }) {
  const { t, tn, tc, lang } = useLang();
  useSubView();
  const leave = useLeaveUnsaved();
  const [search, setSearch] = useState('');
  const [intent, setIntent] = useState('');
  const [clusterId, setClusterId] = useState<number | null>(null);
  const [minScore, setMinScore] = useState('');
  const [sort, setSort] = useState<{ by: string; dir: 'asc' | 'desc' }>({
    by: 'opportunity_score',
    dir: 'desc',
  });
  const [page, setPage] = useState(1);
  // The promotion form's fields belong to the view: they outlive one cluster's form.
  const [promoting, setPromoting] = useState<number | null>(null);
  const [category, setCategory] = useState('');
  const [min, setMin] = useState('');
  const [max, setMax] = useState('');
  const [confirmDelete, setConfirmDelete] = useState(false);
  // Delete and its Cancel replace each other: the focus goes to the one drawn in the place of
  // the one pressed (Cancel, the safe answer, while asking), never to the page.
  const deleteButton = useRef<HTMLButtonElement>(null);
  const cancelButton = useRef<HTMLButtonElement>(null);
  const asking = useRef<boolean | null>(null);
  const askDelete = (ask: boolean) => {
    asking.current = ask;
    setConfirmDelete(ask);
  };
  useLayoutEffect(() => {
    const ask = asking.current;
    asking.current = null;
    if (ask !== null) (ask ? cancelButton : deleteButton).current?.focus();
  });
  const [notice, setNotice] = useState('');

  const [view, reload, viewLoad] = useLiveData<ResearchSessionView | null>(
    () =>
      api.krGetSession({
        id,
        search: search === '' ? null : search,
        intentType: intent === '' ? null : intent,
        clusterId,
        minScore: minScore === '' ? null : Number(minScore),
        sortBy: sort.by,
        sortDir: sort.dir,
        page,
      }),
    null,
    [id, search, intent, clusterId, minScore, sort.by, sort.dir, page],
  );
  const load = useLoads(viewLoad);

  const removeLeft = {
    scope: id,
    what: told('The keyword research for {seeds} was not deleted', id, {
      seeds: (view?.session.seeds ?? []).join(', '),
    }),
    stale: null,
  };
  const remove = useAction(() => api.krDeleteSession({ id }).then(onBack), removeLeft);

  const promoteLeft = {
    scope: id,
    what: (cluster: ResearchCluster) =>
      told('The cluster "{name}" was not made a topic', cluster.id, { name: cluster.name }),
    stale: reload,
  };
  const promote = useAction(
    (cluster: ResearchCluster) =>
      api
        .krPromoteCluster({
          sessionId: id,
          clusterId: cluster.id,
          categoryId: numberOrNull(category),
          clusterMin: numberOrNull(min),
          clusterMax: numberOrNull(max),
        })
        .then(() => {
          setPromoting(null);
          setCategory('');
          setMin('');
          setMax('');
          setNotice(`✓ ${t('Topic created, cluster generation started (see Topics)')}`);
          reload();
        }),
    promoteLeft,
  );

  // Every filter change starts again on page 1.
  const filter =
    <T,>(set: (v: T) => void) =>
    (v: T) => {
      set(v);
      setPage(1);
    };

  const chooseCluster = useCallback(
    (value: string) => {
      const next = value === '' ? null : Number(value);
      if (next === clusterId) return;
      setClusterId(next);
      setPage(1);
    },
    [clusterId],
  );

  const back = (
    <button type="button" className="button" onClick={() => leave(onBack)}>
      {t('← Back')}
    </button>
  );
  // A filter's new answer replaces the rows shown when it comes: the fields keep the focus.
  if (!view || load.status === 'failed') {
    return <Page title={t('Keyword research')} actions={back} load={{ ...load, drawn: false }} />;
  }

  const { session, stats, clusters, keywords } = view;
  const pages = pageCount(view.total, view.page_size);
  const bars = segments(view.score_distribution);

  const actions = (
    <>
      {back}
      {!view.in_progress &&
        (confirmDelete ? (
          <>
            <ActionButton
              action={remove}
              className="button danger"
              onClick={() => void remove.run()}
            >
              {t('Yes, delete')}
            </ActionButton>
            <button
              type="button"
              className="button"
              ref={cancelButton}
              onClick={() => askDelete(false)}
            >
              {t('Cancel')}
            </button>
          </>
        ) : (
          <button
            type="button"
            className="button"
            ref={deleteButton}
            onClick={() => askDelete(true)}
          >
            {t('Delete')}
          </button>
        ))}
    </>
  );

  return (
    <Page title={(session.seeds ?? []).join(', ')} actions={actions}>
      <p className="muted">
        {session.site_name} · {session.language}/{session.country}{' '}
        <ResearchBadge kind="status" value={session.status} />
      </p>
      <Notice text={notice} />
      <ActionNotice action={remove} />
      {view.in_progress && (
        <div className="info-box">
          {t(
            'Research is running ({status}). {n} keywords found so far. Results update automatically.',
            { status: t(session.status), n: session.keywords_discovered ?? 0 },
          )}
        </div>
      )}
      {session.status === 'failed' && session.error && (
        <div className="error-box">
          {t('Error:')} {errorText(session.error)}
        </div>
      )}

      <div className="tiles tiles-3">
        {(
          [
            ['Total keywords', formatNumber(stats.total_keywords, 0, 0, lang)],
            ['Avg score', formatNumber(stats.avg_score, 1, 0, lang)],
            ['Clusters', formatNumber(stats.clusters_count, 0, 0, lang)],
          ] as [string, string][]
        ).map(([label, value]) => (
          <div key={label} className="card tile">
            <span className="tile-number">{value}</span>
            <span className="tile-label">{t(label)}</span>
          </div>
        ))}
      </div>

      {bars.length > 0 && (
        <section className="card">
          <h2>{t('Score distribution')}</h2>
          <div className="dist-bar">
            {bars.map((b) => (
              <span
                key={b.bucket}
                className={`dist-${b.colour}`}
                style={{ width: `${b.share * 100}%` }}
              >
                {b.count}
              </span>
            ))}
          </div>
          <p className="muted small">
            {LEGEND.map((key) => t(key)).join(' · ')} · {'<30 '}
            {t('low')}
          </p>
        </section>
      )}

      {clusters.length > 0 && (
        <section className="card">
          <h2>{t('Clusters')}</h2>
          <div className="card-grid">
            {clusters.map((c) => (
              <div key={c.id} className="card research-cluster">
                <div className="row-spread">
                  <ResearchBadge kind="type" value={c.cluster_type} />
                  <span className={`score-${scoreColour(c.avg_opportunity_score)}`}>
                    {showScore(c.avg_opportunity_score, 0)}
                  </span>
                </div>
                <strong>{c.name}</strong>
                <p className="small clamp-2">{c.description}</p>
                <p className="muted small">
                  {tn(c.keywords_count, '{n} keyword', '{n} keywords')}
                  {c.suggested_pillar_keyword && <> · → {c.suggested_pillar_keyword}</>}
                </p>
                {promoting === c.id ? (
                  <div className="row research-row">
                    <Select
                      aria-label={t('No category')}
                      value={category}
                      options={[
                        { value: '', label: t('No category') },
                        ...view.categories.map((cat) => ({
                          value: String(cat.id),
                          label: cat.name,
                        })),
                      ]}
                      onChange={setCategory}
                    />
                    <span>{t('Articles')}</span>
                    <input
                      type="number"
                      min={2}
                      max={100}
                      placeholder={t('min')}
                      aria-label={t('min')}
                      value={min}
                      onChange={(e) => setMin(e.target.value)}
                    />
                    –
                    <input
                      type="number"
                      min={2}
                      max={100}
                      placeholder={t('max')}
                      aria-label={t('max')}
                      value={max}
                      onChange={(e) => setMax(e.target.value)}
                    />
                    <button type="button" className="button" onClick={() => setPromoting(null)}>
                      {t('Cancel')}
                    </button>
                    <ActionButton
                      action={promote}
                      className="button primary"
                      onClick={() => void promote.run(c)}
                    >
                      {t('Confirm')}
                    </ActionButton>
                    <ActionNotice action={promote} shown={promote.args?.[0].id === c.id} />
                  </div>
                ) : (
                  <div className="row-spread">
                    <button
                      type="button"
                      className="link-button"
                      onClick={() => filter(setClusterId)(clusterId === c.id ? null : c.id)}
                    >
                      {clusterId === c.id ? t('Show all') : t('View')}
                    </button>
                    {c.topic_id !== null ? (
                      <span className="good">
                        ✓ {t('Topic:')} {c.topic_name ?? t('promoted')}
                      </span>
                    ) : (
                      <button
                        type="button"
                        className="button"
                        disabled={view.in_progress}
                        onClick={() => setPromoting(c.id)}
                      >
                        {t('Promote to topic')}
                      </button>
                    )}
                  </div>
                )}
              </div>
            ))}
          </div>
        </section>
      )}

      <section className="card">
        <div className="row research-row">
          <input
            type="search"
            className="search-field"
            aria-label={t('Search keywords…')}
            placeholder={t('Search keywords…')}
            value={search}
            onChange={(e) => filter(setSearch)(e.target.value)}
          />
          <select
            data-view
            aria-label={t('All intents')}
            value={intent}
            onChange={(e) => filter(setIntent)(e.target.value)}
          >
            <option value="">{t('All intents')}</option>
            {INTENTS.map((i) => (
              <option key={i} value={i}>
                {t(i)}
              </option>
            ))}
          </select>
          <Select
            data-view
            aria-label={t('All clusters')}
            value={clusterId === null ? '' : String(clusterId)}
            options={[
              { value: '', label: t('All clusters') },
              ...clusters.map((c) => ({ value: String(c.id), label: c.name })),
            ]}
            onChange={chooseCluster}
          />
          <select
            data-view
            aria-label={t('Any score')}
            value={minScore}
            onChange={(e) => filter(setMinScore)(e.target.value)}
          >
            <option value="">{t('Any score')}</option>
            {SCORE_FILTERS.map(([label, value]) => (
              <option key={value} value={value}>
                {t(label)}
              </option>
            ))}
          </select>
          <span className="muted push-right">{tn(view.total, '{n} keyword', '{n} keywords')}</span>
        </div>
        {keywords.length === 0 ? (
          <p className="muted">
            {view.in_progress ? t('Keywords will appear here…') : t('No keywords match.')}
          </p>
        ) : (
          <table className="table research-table">
            <thead>
              <tr>
                {COLUMNS.map(([label, column]) => (
                  <th key={column}>
                    <button
                      type="button"
                      className="link-button"
                      onClick={() => {
                        setSort(nextSort(sort, column));
                        setPage(1);
                      }}
                    >
                      {t(label)}
                      {sort.by === column ? (sort.dir === 'asc' ? ' ↑' : ' ↓') : ''}
                    </button>
                  </th>
                ))}
                <th>{t('Cluster')}</th>
              </tr>
            </thead>
            <tbody>
              {keywords.map((k) => (
                <tr key={k.id}>
                  <td>
                    {k.keyword}
                    <br />
                    <span className="muted small">
                      {tc(k.source)} · {t('depth {n}', { n: k.depth })}
                      {k.paa_count > 0 && ` · ${k.paa_count} PAA`}
                      {k.ad_count > 0 &&
                        ` · ${k.ad_count === 1 ? t('{n} ad', { n: 1 }) : t('{n} ads', { n: k.ad_count })}`}
                    </span>
                  </td>
                  <td>{k.intent_type ? t(k.intent_type) : '—'}</td>
                  <td>{showScore(k.serp_weakness_score, 0)}</td>
                  <td>{showScore(k.volume_proxy_score, 0)}</td>
                  <td>{showScore(k.cpc_proxy_score, 0)}</td>
                  <td className={`score-${scoreColour(k.opportunity_score)}`}>
                    {showScore(k.opportunity_score, 1)}
                  </td>
                  <td>{k.cluster_name ?? '—'}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        {pages > 1 && (
          <div className="row pager">
            <button
              type="button"
              className="button"
              disabled={page <= 1}
              onClick={() => setPage(page - 1)}
            >
              {t('← Prev')}
            </button>
            <span>{t('Page {page} / {pages}', { page, pages })}</span>
            <button
              type="button"
              className="button"
              disabled={page >= pages}
              onClick={() => setPage(page + 1)}
            >
              {t('Next →')}
            </button>
          </div>
        )}
      </section>
    </Page>
  );
}
