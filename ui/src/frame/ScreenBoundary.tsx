import { Component, type ReactNode } from 'react';
import { useLang } from '../i18n';
import { Notice } from './layout';

// A screen that fails to draw, such as one whose code can no longer be fetched (a failed
// fetch is not asked again), says so in place of the screen, with a way to load the page
// afresh; the sidebar stays. Keyed by the screen, so another screen starts clean.
export class ScreenBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  render() {
    return this.state.failed ? <ScreenFailed /> : this.props.children;
  }
}

function ScreenFailed() {
  const { t } = useLang();
  return (
    <div className="page">
      <div className="load-failed row">
        <Notice text={`✗ ${t('This screen could not be loaded.')}`} />
        <button type="button" className="button" onClick={() => window.location.reload()}>
          {t('Reload')}
        </button>
      </div>
    </div>
  );
}
