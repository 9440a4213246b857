import { useState } from 'react';
import { api, useLiveData, type AnalyticsStatus, type Id } from '../../bridge';
import {
  EmptyState,
  Loaded,
  Notice,
  Page,
  SitePicker,
  Tabs,
  chosenSite,
  useLeaveUnsaved,
  useLoads,
  type SiteRef,
} from '../../frame';
import { useLang } from '../../i18n';
import { AnalyticsSitePanel } from './AnalyticsSitePanel';
import { ArticleReport } from './ArticleReport';
import { ClusterRoiReport } from './ClusterRoiReport';
import { OverviewReport } from './OverviewReport';
import { WindowButtons } from './WindowButtons';
import './analytics.css';

const TABS = ['Overview', 'Cluster ROI'] as const;
type Tab = (typeof TABS)[number];

export function AnalyticsScreen() {
  const { t } = useLang();
  const [sites, , sitesLoad] = useLiveData<SiteRef[]>(() => api.listSites(), []);
  const load = useLoads(sitesLoad);
  const [picked, setPicked] = useState<Id | null>(null);
  const [days, setDays] = useState(30);
  const [tab, setTab] = useState<Tab>('Overview');
  const [notice, setNotice] = useState('');
  const [articleId, setArticleId] = useState<Id | null>(null);
  const leave = useLeaveUnsaved();
  const site = chosenSite(sites, picked);
  const siteId = site?.id ?? null;
  const [status, reloadStatus, statusLoad] = useLiveData<AnalyticsStatus | null>(
    () => (siteId === null ? Promise.resolve(null) : api.analyticsStatus({ siteId })),
    null,
    [siteId],
  );
  const statusState = useLoads(statusLoad);

  return (
    <Page
      title={t('Analytics')}
      actions={
        <>
          <SitePicker
            sites={sites}
            load={sitesLoad}
            value={siteId}
            onChange={(id) =>
              leave(() => {
                // A notice is about the site it was shown for.
                setNotice('');
                setPicked(id);
              })
            }
          />
          {site && <WindowButtons value={days} onChange={setDays} />}
        </>
      }
    >
      <Notice text={notice} />
      <Loaded load={load}>
        {site ? (
          <div className="analytics">
            {/* The panel stays while another site's status loads, taking no input. */}
            <Loaded load={statusState} drawn={status !== null}>
              <AnalyticsSitePanel
                siteId={site.id}
                siteName={site.name}
                status={status}
                statusIsSite={statusLoad.status === 'ready'}
                statusAnswered={statusLoad.answered}
                onNotice={setNotice}
                onDone={reloadStatus}
              />
            </Loaded>
            <Tabs tabs={TABS} value={tab} onChange={setTab}>
              {tab === 'Overview' ? (
                <OverviewReport siteId={site.id} days={days} onOpenArticle={setArticleId} />
              ) : (
                <ClusterRoiReport siteId={site.id} days={days} onOpenArticle={setArticleId} />
              )}
            </Tabs>
          </div>
        ) : (
          <EmptyState>{t('Add a site first.')}</EmptyState>
        )}
        {articleId !== null && (
          <ArticleReport articleId={articleId} onClose={() => setArticleId(null)} />
        )}
      </Loaded>
    </Page>
  );
}
