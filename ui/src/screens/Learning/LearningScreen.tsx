import { Page } from '../../frame';
import { useLang } from '../../i18n';

// Placeholder until the screen is built.
export function LearningScreen() {
  const { t } = useLang();
  return <Page title={t('Learned rules')} />;
}
