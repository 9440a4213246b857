import { api, type Id } from '../../bridge';
import { Loaded, Modal, formatNumber, useStored } from '../../frame';
import { useLang } from '../../i18n';
import { fixed, formatCount, formatMoney } from './formats';
import { MetricCard, ReportTable, Section } from './parts';

// One cluster by content intent and by article. It loads when opened and when the cluster or
// the window changes.
export function ClusterDetail({
  clusterId,
  days,
  onClose,
  onOpenArticle,
}: {
  clusterId: Id;
  days: number;
  onClose: () => void;
  onOpenArticle: (id: Id) => void;
}) {
  const { t, tc } = useLang();
  const load = useStored(() => api.analyticsClusterDetail({ clusterId, days }), [clusterId, days]);
  const data = load.status === 'ready' ? load.data : undefined;

  const roi = data?.roi;
  return (
    <Modal title={data?.cluster?.name ?? t('Cluster')} onClose={onClose} wide>
      <Loaded load={load} drawn={false} />
      {roi && (
        <div className="metric-grid">
          <MetricCard label={t('Cost')} value={formatMoney(roi.cost, roi.currency)} />
          <MetricCard label={t('Revenue')} value={formatMoney(roi.revenue, roi.currency)} />
          <MetricCard label={t('ROI')} value={`${formatNumber(roi.roi_percentage ?? 0, 2)}%`} />
          <MetricCard label={t('Conversions')} value={formatCount(roi.conversions)} />
        </div>
      )}
      {data && (
        <>
          <Section title={t('Intent breakdown')}>
            {data.intents.length === 0 ? (
              <p className="muted">{t('No data.')}</p>
            ) : (
              <ReportTable
                columns={[
                  [t('Intent')],
                  [t('Articles'), 'num'],
                  [t('Pageviews'), 'num'],
                  [t('Clicks'), 'num'],
                  [t('Conv.'), 'num'],
                  [t('Revenue'), 'num'],
                ]}
              >
                {data.intents.map((row) => (
                  <tr key={row.intent}>
                    <td>{tc(row.intent)}</td>
                    <td className="num">{row.post_count}</td>
                    <td className="num">{formatCount(row.pageviews)}</td>
                    <td className="num">{formatCount(row.clicks)}</td>
                    <td className="num">{formatCount(row.conversions)}</td>
                    <td className="num">{formatMoney(row.revenue, row.currency)}</td>
                  </tr>
                ))}
              </ReportTable>
            )}
          </Section>
          <Section title={t('Article performance')}>
            {data.posts.length === 0 ? (
              <p className="muted">{t('No data.')}</p>
            ) : (
              <ReportTable
                columns={[
                  [t('Article')],
                  [t('Type')],
                  [t('Intent')],
                  [t('Pageviews'), 'num'],
                  [t('Clicks'), 'num'],
                  [t('Conv.'), 'num'],
                  [t('Position'), 'num'],
                ]}
              >
                {data.posts.map((p) => (
                  <tr key={p.article_id}>
                    <td>
                      <button
                        type="button"
                        className="link-button"
                        onClick={() => onOpenArticle(p.article_id)}
                      >
                        {p.title}
                      </button>
                    </td>
                    {/* The stored values, as they are: the report names them so. */}
                    <td>{p.article_type}</td>
                    <td>{p.content_intent}</td>
                    <td className="num">{formatCount(p.total_pageviews)}</td>
                    <td className="num">{formatCount(p.total_clicks)}</td>
                    <td className="num">{formatCount(p.total_conversions)}</td>
                    <td className="num">{fixed(p.avg_position)}</td>
                  </tr>
                ))}
              </ReportTable>
            )}
          </Section>
        </>
      )}
    </Modal>
  );
}
