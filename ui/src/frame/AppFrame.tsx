import { Suspense, useCallback, useEffect, useState } from 'react';
import { preloadScreens, screens } from '../screens';
import { DialogHost } from './dialogs';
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

  // The other screens' chunks are fetched once the first screen has painted, not before.
  useEffect(() => {
    let timer = 0;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => void preloadScreens());
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, []);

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
      <Sidebar
        current={screen}
        onChoose={(id) => {
          setArticle(null);
          setScreen(id);
        }}
        updaterState={updaterState}
        onUpdates={() => setScreen('updates')}
      />
      <main className="main">
        <NavigationContext.Provider value={go}>
          <Suspense key={key} fallback={null}>
            <Screen
              go={go}
              openArticle={openArticle}
              initialArticle={screen === 'articles' ? article : null}
              updaterState={updaterState}
            />
          </Suspense>
        </NavigationContext.Provider>
      </main>
      <DialogHost />
    </div>
  );
}
