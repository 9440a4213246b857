import { shownLang, translate } from '../i18n/translate';

// A failure's own words: the core's string as it is, else the error's message, else whatever
// the value says of itself. For code that tells failures apart by the core's words.
export function failureText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure !== null && typeof failure === 'object' && 'message' in failure) {
    const message = (failure as { message: unknown }).message;
    if (message !== null && message !== undefined) return String(message);
  }
  return String(failure);
}

// The one way a failure becomes text on a screen: its words in the language shown, found
// in the text tables by the whole text or by its shape; a text no table holds stays as it is.
export function errorText(failure: unknown): string {
  return translate(shownLang(), failureText(failure));
}
