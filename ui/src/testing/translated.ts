import { es } from '../i18n/tables/es';
import { nl } from '../i18n/tables/nl';

// The keys, of those given, that the Dutch or the Spanish table lacks.
export function untranslated(keys: Iterable<string>): string[] {
  return [...keys].filter((key) => !(key in nl) || !(key in es));
}
