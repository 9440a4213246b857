import { useState } from 'react';
import { api, useLiveData, type ClusterDetail, type ClusterRow, type Site } from '../../bridge';
import { TemplatePicker } from '../../components';
import { Modal, Page, SitePicker, StatusBadge, formatDateTime, useAnnounce } from '../../frame';
import { useLang } from '../../i18n';
import { matchingClusters } from './search';

export function ClustersScreen() {
  const { t, tn } = useLang();
  const [siteId, setSiteId] = useState<number | null>(null);
  const [search, setSearch] = useState('');
  const [sites] = useLiveData<Site[]>(api.listSites, []);
  const [clusters] = useLiveData<ClusterRow[]>(() => api.listClusters({ siteId }), [], [siteId]);
  const [open, setOpen] = useState<ClusterDetail | null>(null);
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
          <SitePicker sites={sites} value={siteId} allLabel={t('All sites')} onChange={setSiteId} />
        </>
      }
    >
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
                <button
                  type="button"
                  className="button"
                  onClick={() => void api.getCluster({ id: c.id }).then(setOpen, () => {})}
                >
                  {t('Open')}
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
      {open && <ClusterWindow key={open.cluster.id} detail={open} onClose={() => setOpen(null)} />}
    </Page>
  );
}

// Keyed by cluster, so opening another one starts without a choice or message.
function ClusterWindow({ detail, onClose }: { detail: ClusterDetail; onClose: () => void }) {
  const { t, tc } = useLang();
  const [templateId, setTemplateId] = useState<number | null>(null);
  const [message, setMessage] = useState('');
  useAnnounce(message);
  const { cluster, briefs } = detail;

  // A failing assignment shows nothing.
  const apply = () =>
    api.assignTemplate({ scope: 'cluster', ids: [cluster.id], templateId }).then(
      (n) => setMessage(t('✓ Applied to {n} articles', { n })),
      () => {},
    );

  return (
    <Modal title={cluster.name} wide onClose={onClose}>
      <div className="field-row">
        <span className="field-label">{t('Article template for the unwritten articles')}</span>
        <TemplatePicker
          siteId={cluster.site_id}
          value={templateId}
          onChange={setTemplateId}
          label={t('Article template for the unwritten articles')}
        />
        <button type="button" className="button primary" onClick={() => void apply()}>
          {t('Apply')}
        </button>
        {message && <span className="good">{message}</span>}
      </div>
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
