export { LanguageProvider, LanguageSwitch, useLang, type Language } from './LanguageProvider';
export { LANGUAGES, translate, type Lang, type Params, type T } from './translate';
