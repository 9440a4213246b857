import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useState,
  type ReactNode,
} from 'react';
import { LANGUAGES, storeLang, storedLang, translate, type Lang, type T } from './translate';

export interface Language {
  lang: Lang;
  setLang: (lang: Lang) => void;
  t: T;
}

const english: Language = {
  lang: 'en',
  setLang: () => {},
  t: (key, params) => translate('en', key, params),
};

const LanguageContext = createContext<Language>(english);

export function LanguageProvider({ children }: { children: ReactNode }) {
  const [lang, setCurrent] = useState<Lang>(storedLang);
  const setLang = useCallback((next: Lang) => {
    setCurrent(next);
    storeLang(next);
  }, []);
  // Screen readers, hyphenation and spell checking follow the page's language.
  useEffect(() => {
    document.documentElement.lang = lang;
  }, [lang]);
  const value = useMemo<Language>(
    () => ({ lang, setLang, t: (key, params) => translate(lang, key, params) }),
    [lang, setLang],
  );
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>;
}

export function useLang(): Language {
  return useContext(LanguageContext);
}

export function LanguageSwitch() {
  const { lang, setLang } = useLang();
  return (
    <div className="lang-switch">
      {LANGUAGES.map((l) => (
        <button
          key={l.id}
          type="button"
          className={l.id === lang ? 'active' : undefined}
          aria-pressed={l.id === lang}
          onClick={() => setLang(l.id)}
        >
          {l.label}
        </button>
      ))}
    </div>
  );
}
