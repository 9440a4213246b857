import { useCallback, useState } from 'react';
import { screens } from '../screens';
import { useLang } from '../i18n';
import { DialogHost } from './dialogs';
import { LiveRegion } from './live';
import { NavigationContext } from './navigation';
import { Sidebar } from './Sidebar';
import type { ScreenId } from './sidebarItems';
import { useUpdaterState } from './updater';

// The one page: the sidebar and the current screen. Only the current screen exists, so
// leaving a screen discards its state.
export function AppFrame() {
  const [screen, setScreen] = useState<ScreenId>('dashboard');
  const [article, setArticle] = useState<number | null>(null);
  const updaterState = useUpdaterState();
  const { t } = useLang();

  const go = useCallback((id: ScreenId) => setScreen(id), []);
  const openArticle = (id: number) => {
    setArticle(id);
    setScreen('articles');
  };
  const Screen = screens[screen];
  // A new article to open starts a fresh articles screen.
  const key = screen === 'articles' ? `articles:${article ?? ''}` : screen;

  return (
    <div className="app">
      {/* Past the eighteen sidebar entries in one step; the main area takes the focus. */}
      <a
        className="skip-link"
        href="#main"
        onClick={(e) => {
          e.preventDefault();
          document.getElementById('main')?.focus();
        }}
      >
        {t('Skip to main content')}
      </a>
      <Sidebar
        current={screen}
        onChoose={(id) => {
          setArticle(null);
          setScreen(id);
        }}
        updaterState={updaterState}
        onUpdates={() => setScreen('updates')}
      />
      <main className="main" id="main" tabIndex={-1}>
        <NavigationContext.Provider value={go}>
          <Screen
            key={key}
            go={go}
            openArticle={openArticle}
            initialArticle={screen === 'articles' ? article : null}
            updaterState={updaterState}
          />
        </NavigationContext.Provider>
      </main>
      <LiveRegion />
      <DialogHost />
    </div>
  );
}
