import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import {
  LANGUAGES,
  hasTable,
  loadTable,
  showLang,
  storeLang,
  storedLang,
  translate,
  translateCode,
  translateCount,
  translateInContext,
  type Lang,
  type T,
  type TN,
} from './translate';

export interface Language {
  lang: Lang;
  setLang: (lang: Lang) => void;
  t: T;
  tn: TN;
  // A stored code (a type, an intent, a status) in words: underscores as spaces, translated.
  tc: (code: string | null | undefined) => string;
  // A text whose translation depends on where it stands (see translateInContext).
  tx: (context: string, key: string) => string;
}

const english: Language = {
  lang: 'en',
  setLang: () => {},
  t: (key, params) => translate('en', key, params),
  tn: (n, one, other) => translateCount('en', n, one, other),
  tc: (code) => translateCode('en', code),
  tx: (_context, key) => key,
};

const LanguageContext = createContext<Language>(english);

// `initial`: the stored choice when the caller has read it already (to fetch its table first).
export function LanguageProvider({ children, initial }: { children: ReactNode; initial?: Lang }) {
  const [stored] = useState<Lang>(() => initial ?? storedLang());
  const [lang, setCurrent] = useState<Lang>(hasTable(stored) ? stored : 'en');
  // The last choice wins when an earlier one's table arrives after it.
  const wanted = useRef(lang);
  const setLang = useCallback((next: Lang) => {
    wanted.current = next;
    storeLang(next);
    if (hasTable(next)) {
      setCurrent(next);
      return;
    }
    // Until its table arrives the texts stay in the language shown; a table that cannot be
    // fetched leaves the keys, which are the English texts.
    const show = () => {
      if (wanted.current === next) setCurrent(next);
    };
    loadTable(next).then(show, show);
  }, []);
  // A stored language whose table was not fetched before the first render.
  useEffect(() => {
    if (stored !== wanted.current) setLang(stored);
  }, [setLang, stored]);
  // Screen readers, hyphenation and spell checking follow the page's language.
  useEffect(() => {
    document.documentElement.lang = lang;
  }, [lang]);
  const value = useMemo<Language>(() => {
    showLang(lang);
    return {
      lang,
      setLang,
      t: (key, params) => translate(lang, key, params),
      tn: (n, one, other) => translateCount(lang, n, one, other),
      tc: (code) => translateCode(lang, code),
      tx: (context, key) => translateInContext(lang, context, key),
    };
  }, [lang, setLang]);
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
