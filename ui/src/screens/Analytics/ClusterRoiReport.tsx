import { useState } from 'react';
import { api, useLiveData, type AnalyticsClusterRoi, type Id } from '../../bridge';
import { EmptyState, Loaded, formatNumber, useLoads } from '../../frame';
import { useLang } from '../../i18n';
import { ClusterDetail } from './ClusterDetail';
import { formatCount, formatMoney, revenueShare } from './formats';
import { ReportTable } from './parts';

export function ClusterRoiReport({
  siteId,
  days,
  onOpenArticle,
}: {
  siteId: Id;
  days: number;
  onOpenArticle: (id: Id) => void;
}) {
  const { t } = useLang();
  const [data, , dataLoad] = useLiveData<AnalyticsClusterRoi | null>(
    () => api.analyticsClusterRoi({ siteId, days }),
    null,
    [siteId, days],
  );
  const load = useLoads(dataLoad);
  const [clusterId, setClusterId] = useState<Id | null>(null);
  if (!data || load.status !== 'ready') return <Loaded load={load} />;
  if (data.clusters.length === 0)
    return <EmptyState>{t('No clusters for this site yet.')}</EmptyState>;
  const revenues = data.clusters.map((c) => c.revenue);

  return (
    <div className="report">
      <div className="card">
        <ReportTable
          columns={[
            [t('Cluster')],
            [t('Articles'), 'num'],
            [t('Pageviews'), 'num'],
            [t('Clicks'), 'num'],
            [t('Conv.'), 'num'],
            [t('Cost'), 'num'],
            [t('Revenue'), 'num'],
            [t('ROI'), 'num'],
          ]}
        >
          {data.clusters.map((c) => (
            <tr key={c.cluster_id} className="clickable" onClick={() => setClusterId(c.cluster_id)}>
              <td>
                <button
                  type="button"
                  className="link-button"
                  onClick={(e) => {
                    e.stopPropagation();
                    setClusterId(c.cluster_id);
                  }}
                >
                  {c.name}
                </button>
              </td>
              <td className="num">{c.article_count}</td>
              <td className="num">{formatCount(c.pageviews)}</td>
              <td className="num">{formatCount(c.clicks)}</td>
              <td className="num">{formatCount(c.conversions)}</td>
              <td className="num">{formatMoney(c.cost, c.currency)}</td>
              <td className="num">
                {formatMoney(c.revenue, c.currency)}
                <div className="revenue-track">
                  <div
                    className="revenue-bar"
                    style={{ width: `${revenueShare(c.revenue, revenues) * 100}%` }}
                  />
                </div>
              </td>
              <td className="num">
                {c.has_data ? (
                  <span className={(c.roi_percentage ?? 0) >= 0 ? 'good' : 'bad'}>
                    {formatNumber(c.roi_percentage ?? 0, 2)}%
                  </span>
                ) : (
                  '—'
                )}
              </td>
            </tr>
          ))}
        </ReportTable>
        <p className="small muted">
          {t(
            'Cost = pillars × pillar cost + other articles × article cost. Revenue = conversions × conversion value (see ROI settings).',
          )}
        </p>
      </div>
      {clusterId !== null && (
        <ClusterDetail
          clusterId={clusterId}
          days={days}
          onClose={() => setClusterId(null)}
          onOpenArticle={(id) => {
            setClusterId(null);
            onOpenArticle(id);
          }}
        />
      )}
    </div>
  );
}
