import { useState } from 'react';
import { api, useLiveData, type ClusterDetail, type ClusterRow, type Site } from '../../bridge';
import { TemplatePicker } from '../../components';
import {
  ActionNotice,
  Loaded,
  Modal,
  Opening,
  Page,
  SaveButton,
  SitePicker,
  StatusBadge,
  formatDateTime,
  useAction,
  useAnnounce,
  useForm,
  useLoads,
  told,
} from '../../frame';
import { useLang } from '../../i18n';
import { matchingClusters } from './search';

export function ClustersScreen() {
  const { t, tn } = useLang();
  const [siteId, setSiteId] = useState<number | null>(null);
  const [search, setSearch] = useState('');
  const [sites, , sitesLoad] = useLiveData<Site[]>(api.listSites, []);
  const [clusters, , clustersLoad] = useLiveData<ClusterRow[]>(
    () => api.listClusters({ siteId }),
    [],
    [siteId],
  );
  const load = useLoads(sitesLoad, clustersLoad);
  const [open, setOpen] = useState<ClusterRow | null>(null);
  const shown = matchingClusters(clusters, search);

  return (
    <Page
      title={t('Clusters')}
      actions={
        <>
          <input
            type="search"
            className="search-field"
            aria-label={t('Search…')}
            placeholder={t('Search…')}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          <SitePicker
            sites={sites}
            load={sitesLoad}
            value={siteId}
            allLabel={t('All sites')}
            onChange={setSiteId}
          />
        </>
      }
    >
      <Loaded load={load}>
        <section className="card">
          {shown.length === 0 ? (
            <p className="muted">{t('No clusters yet. Generate one from a topic.')}</p>
          ) : (
            <ul className="plain-list">
              {shown.map((c) => (
                <li key={c.id} className="row-spread">
                  <span>
                    <strong>{c.name}</strong>
                    <br />
                    <span className="muted small">
                      {c.site_name} · {tn(c.brief_count, '{n} article', '{n} articles')} ·{' '}
                      {t('{n} published', { n: c.published_count })}
                    </span>
                  </span>
                  <button type="button" className="button" onClick={() => setOpen(c)}>
                    {t('Open')}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
      </Loaded>
      {open && (
        <Opening
          key={open.id}
          title={open.name}
          wide
          loader={() => api.getCluster({ id: open.id })}
          onClose={() => setOpen(null)}
        >
          {(detail: ClusterDetail) => (
            <ClusterWindow detail={detail} onClose={() => setOpen(null)} />
          )}
        </Opening>
      )}
    </Page>
  );
}

// Opened afresh for each cluster, so another one starts without a choice or message.
function ClusterWindow({ detail, onClose }: { detail: ClusterDetail; onClose: () => void }) {
  const { t, tc } = useLang();
  // A template chosen and not applied is unsaved work of the window; one on its way is not.
  const [opened] = useState<{ templateId: number | null }>({ templateId: null });
  const edited = useForm(() => Promise.resolve(opened), [detail.cluster.id], {
    name: 'cluster-template',
    opened,
  });
  const templateId = edited.form?.templateId ?? null;
  const close = edited.guard;
  const [message, setMessage] = useState('');
  useAnnounce(message);
  const { cluster, briefs } = detail;

  const applyLeft = {
    scope: cluster.id,
    what: told('The template was not applied to the cluster "{name}"', cluster.id, {
      name: cluster.name,
    }),
    stale: null,
  };
  const apply = useAction(
    edited.saving((sent) =>
      api
        .assignTemplate({ scope: 'cluster', ids: [cluster.id], templateId: sent.templateId })
        .then((n) => {
          setMessage(t('✓ Applied to {n} articles', { n }));
          return n;
        }),
    ),
    { ...applyLeft, whileBusy: 'queue' },
  );

  return (
    <Modal title={cluster.name} wide onClose={() => close(onClose)}>
      <div className="field-row">
        <span className="field-label">{t('Article template for the unwritten articles')}</span>
        <TemplatePicker
          siteId={cluster.site_id}
          value={templateId}
          onChange={(id) => edited.set('templateId', id)}
          label={t('Article template for the unwritten articles')}
        />
        <SaveButton
          action={apply}
          onClick={() => {
            setMessage('');
            void apply.run();
          }}
        >
          {t('Apply')}
        </SaveButton>
        {message && <span className="good">{message}</span>}
      </div>
      <ActionNotice action={apply} />
      <ul className="plain-list">
        {briefs.map((b) => (
          <li key={b.id} className="row-spread">
            <span>
              <span className={b.article_type === 'pillar' ? 'chip chip-strong' : 'chip'}>
                {tc(b.article_type)}
              </span>{' '}
              <strong>{b.title}</strong>
              <br />
              <span className="muted small">
                {b.focus_keyword} · {tc(b.content_intent)} · {formatDateTime(b.scheduled_at)}
              </span>
            </span>
            <StatusBadge status={b.status} />
          </li>
        ))}
      </ul>
    </Modal>
  );
}
