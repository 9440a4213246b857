export { LanguageProvider, LanguageSwitch, useLang, type Language } from './LanguageProvider';
export {
  LANGUAGES,
  loadTable,
  shownLang,
  translateCode,
  translateCount,
  storedLang,
  translate,
  type Lang,
  type Params,
  type T,
  type TN,
} from './translate';
