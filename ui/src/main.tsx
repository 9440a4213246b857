import '@fontsource/figtree/400.css';
import '@fontsource/figtree/500.css';
import '@fontsource/figtree/600.css';
import '@fontsource/figtree/700.css';
import './styles.css';
import { createRoot } from 'react-dom/client';
import { bridge } from './bridge';
import { AppFrame } from './frame/AppFrame';
import { blockContextMenu } from './frame/contextMenu';
import { LanguageProvider } from './i18n';

// The window's native side answers into window.__quillory: have it in place from the start.
bridge();
blockContextMenu(document);

createRoot(document.getElementById('root')!).render(
  <LanguageProvider>
    <AppFrame />
  </LanguageProvider>,
);
