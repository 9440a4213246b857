import { useState } from 'react';
import { api, useLiveData, type AgendaRow, type Site } from '../../bridge';
import { Page, SitePicker, StatusBadge, useLoads } from '../../frame';
import { useLang } from '../../i18n';
import { dayHeading, groupByDay } from './days';

export function AgendaScreen() {
  const { t, tc, lang } = useLang();
  const [siteId, setSiteId] = useState<number | null>(null);
  const [sites, , sitesLoad] = useLiveData<Site[]>(api.listSites, []);
  const [entries, , entriesLoad] = useLiveData<AgendaRow[]>(
    () => api.listAgenda({ siteId, clusterId: null }),
    [],
    [siteId],
  );
  const load = useLoads(sitesLoad, entriesLoad);
  const groups = groupByDay(entries);

  return (
    <Page
      title={t('Content agenda')}
      load={load}
      actions={
        <SitePicker
          sites={sites}
          load={sitesLoad}
          value={siteId}
          allLabel={t('All sites')}
          onChange={setSiteId}
        />
      }
    >
      {groups.length === 0 ? (
        <section className="card">
          <p className="muted">{t('Nothing scheduled.')}</p>
        </section>
      ) : (
        groups.map(([day, list]) => (
          <section key={day} className="card" data-day={day}>
            <h2>{dayHeading(day, lang)}</h2>
            <ul className="plain-list">
              {list.map((e) => (
                <li key={e.id} className="row-spread">
                  <span>
                    <strong>{e.title}</strong>
                    <br />
                    <span className="muted small">
                      {e.site_name}
                      {e.cluster_name ? ` · ${e.cluster_name}` : ''} · {tc(e.article_type)}
                      {Boolean(e.is_estimate) && <> · {t('estimate')}</>}
                    </span>
                  </span>
                  <StatusBadge status={e.status} />
                </li>
              ))}
            </ul>
          </section>
        ))
      )}
    </Page>
  );
}
