import { Suspense, useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { preloadScreens, screens } from '../screens';
import { useLang } from '../i18n';
import { DialogHost } from './dialogs';
import { ElsewhereNotice } from './elsewhere';
import { LiveRegion } from './live';
import { NavigationContext } from './navigation';
import { ScreenBoundary } from './ScreenBoundary';
import { Sidebar } from './Sidebar';
import type { ScreenId } from './sidebarItems';
import {
  DISCARD_QUESTION,
  holdsUnsaved,
  inSubView,
  leaveUnsaved,
  wordUnloadQuestion,
} from './unsaved';
import { useUpdaterState } from './updater';

const PRELOAD_DELAY_MS = 1000;

// The one page: the sidebar and the current screen. Only the current screen exists, so
// leaving a screen discards its state, after asking when it holds unsaved changes.
export function AppFrame() {
  const [screen, setScreen] = useState<ScreenId>('dashboard');
  const [article, setArticle] = useState<number | null>(null);
  // Choosing the screen on show again starts it afresh; counted to make it a new screen.
  const [fresh, setFresh] = useState(0);
  const updaterState = useUpdaterState();
  const { t } = useLang();

  // The other screens' chunks are fetched a while after the first screen has painted: in the
  // window every fetch is answered on the thread that also puts the page's frames on screen.
  useEffect(() => {
    let timer = 0;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => void preloadScreens(), PRELOAD_DELAY_MS);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, []);

  const question = t(DISCARD_QUESTION);
  useEffect(() => wordUnloadQuestion(question), [question]);
  const go = useCallback((id: ScreenId) => leaveUnsaved(question, () => setScreen(id)), [question]);
  const openArticle = (id: number) =>
    leaveUnsaved(question, () => {
      setArticle(id);
      setScreen('articles');
    });
  const Screen = screens[screen];
  // A new article to open starts a fresh articles screen.
  const key = `${screen === 'articles' ? `articles:${article ?? ''}` : screen}:${fresh}`;
  // The main area is one scroller for every screen: a new screen opens at its top, not where
  // the last one was left.
  const main = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    if (main.current) main.current.scrollTop = 0;
  }, [key]);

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
          // The screen on show stays as it is while it holds unsaved work: nothing is left.
          // From a view inside it (an article, a session) it goes back to its first view,
          // after the same question as any other entry.
          if (id === screen) {
            if (holdsUnsaved() && !inSubView()) return;
            leaveUnsaved(question, () => {
              setArticle(null);
              setFresh((n) => n + 1);
            });
            return;
          }
          leaveUnsaved(question, () => {
            setArticle(null);
            setScreen(id);
          });
        }}
        updaterState={updaterState}
        onUpdates={() => go('updates')}
      />
      <main className="main" id="main" tabIndex={-1} ref={main}>
        <ElsewhereNotice />
        <NavigationContext.Provider value={go}>
          <ScreenBoundary key={key}>
            <Suspense fallback={null}>
              <Screen
                go={go}
                openArticle={openArticle}
                initialArticle={screen === 'articles' ? article : null}
                updaterState={updaterState}
              />
            </Suspense>
          </ScreenBoundary>
        </NavigationContext.Provider>
      </main>
      <LiveRegion />
      <DialogHost />
    </div>
  );
}
