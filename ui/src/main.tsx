import '@fontsource/figtree/400.css';
import '@fontsource/figtree/500.css';
import '@fontsource/figtree/600.css';
import '@fontsource/figtree/700.css';
import './styles.css';
import { createRoot } from 'react-dom/client';
import { bridge } from './bridge';
import { AppFrame } from './frame/AppFrame';
import { blockContextMenu } from './frame/contextMenu';
import { LanguageProvider, loadTable, storedLang } from './i18n';

// The window's native side answers into window.__quillory: have it in place from the start.
bridge();
blockContextMenu(document);

const lang = storedLang();

function start() {
  createRoot(document.getElementById('root')!).render(
    <LanguageProvider initial={lang}>
      <AppFrame />
    </LanguageProvider>,
  );
}

// The chosen language's table comes first, so the first frame is not in English; without it
// the frame starts in English and the provider fetches it again.
void loadTable(lang)
  .catch(() => {})
  .then(start);
