import { useState } from 'react';
import { api, useLiveData } from '../../bridge';
import { Page, SitePicker, type SiteRef } from '../../frame';
import { useLang } from '../../i18n';

// Placeholder until the screen is built; it already carries its site choice.
export function AnalyticsScreen() {
  const { t } = useLang();
  const [sites] = useLiveData<SiteRef[]>(() => api.listSites(), []);
  const [siteId, setSiteId] = useState<number | null>(null);
  return (
    <Page
      title={t('Analytics')}
      actions={<SitePicker sites={sites} value={siteId} onChange={setSiteId} />}
    />
  );
}
