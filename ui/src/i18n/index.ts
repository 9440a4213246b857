export { LanguageProvider, LanguageSwitch, useLang, type Language } from './LanguageProvider';
export {
  LANGUAGES,
  loadTable,
  storedLang,
  translate,
  type Lang,
  type Params,
  type T,
} from './translate';
