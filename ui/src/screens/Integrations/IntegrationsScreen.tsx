import { Page } from '../../frame';
import { useLang } from '../../i18n';

// Placeholder until the screen is built.
export function IntegrationsScreen() {
  const { t } = useLang();
  return <Page title={t('Integrations')} />;
}
