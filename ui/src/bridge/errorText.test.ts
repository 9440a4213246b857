import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { nl } from '../i18n/tables/nl';
import { es } from '../i18n/tables/es';
import { loadTable, showLang, translate } from '../i18n/translate';
import { CORE_TEXT_SHAPES, coreTextKey } from '../i18n/coreTexts';
import { errorText, failureText } from './errorText';

beforeAll(async () => {
  await loadTable('nl');
  await loadTable('es');
});

const HEALTH = 'https://shop.test/wp-json/quillory/v1/health';
const ARTICLE = 'https://shop.test/wp-json/quillory/v1/article';
const INGEST = 'https://blog.test/quillory/ingest';
const SHOPIFY = 'https://app.test/api/article';

// The connection test's, a send's and an export's failures as the core writes them, read on a
// Dutch and a Spanish screen.
describe('the core texts of a connection test, a send and an export', () => {
  it.each([
    [
      'This site has no webhook URL',
      'Deze site heeft geen webhook-URL',
      'Este sitio no tiene URL de webhook',
    ],
    [
      'This site has no address to send articles to',
      'Deze site heeft geen adres om artikelen naartoe te sturen',
      'Este sitio no tiene una dirección a la que enviar artículos',
    ],
    [
      "The receiving address must use https to carry the site's secret",
      'Het ontvangstadres moet https gebruiken om het geheim van de site mee te sturen',
      'La dirección de recepción debe usar https para llevar el secreto del sitio',
    ],
    [
      "The site's key holds a line break or NUL and cannot be sent in a header",
      'De sleutel van de site bevat een regeleinde of NUL en kan niet in een header worden verstuurd',
      'La clave del sitio contiene un salto de línea o NUL y no se puede enviar en una cabecera',
    ],
    [
      'Request to shop.test failed: timed out',
      'Het verzoek aan shop.test is mislukt: er kwam niet op tijd antwoord',
      'La solicitud a shop.test falló: no llegó respuesta a tiempo',
    ],
    ['The server answered 500', 'De server antwoordde 500', 'El servidor respondió 500'],
    [
      `${HEALTH} answered 401 Unauthorized`,
      `${HEALTH} antwoordde 401 Unauthorized`,
      `${HEALTH} respondió 401 Unauthorized`,
    ],
    [
      `${HEALTH} answered 599 <unknown status code>`,
      `${HEALTH} antwoordde 599 <unknown status code>`,
      `${HEALTH} respondió 599 <unknown status code>`,
    ],
    [
      'Site answered 404 Not Found: {"code":"rest_no_route","message":"No route: was found"}',
      'De site antwoordde 404 Not Found: {"code":"rest_no_route","message":"No route: was found"}',
      'El sitio respondió 404 Not Found: {"code":"rest_no_route","message":"No route: was found"}',
    ],
    [
      'Site answered 502 Bad Gateway: line one\nline two',
      'De site antwoordde 502 Bad Gateway: line one\nline two',
      'El sitio respondió 502 Bad Gateway: line one\nline two',
    ],
    ['Your API answered 500: down', 'Je API antwoordde 500: down', 'Tu API respondió 500: down'],
    [
      'The site sent this request on to https://shop.test/login?next=%2F. Check the address articles are sent to (Sites → Edit).',
      'De site stuurde dit verzoek door naar https://shop.test/login?next=%2F. Controleer het adres waar artikelen naartoe gaan (Sites → Bewerken).',
      'El sitio reenvió esta solicitud a https://shop.test/login?next=%2F. Revisa la dirección a la que se envían los artículos (Sitios → Editar).',
    ],
    [
      `${ARTICLE} does not answer as the Quillory plugin does. Check the address articles are sent to (Sites → Edit).`,
      `${ARTICLE} antwoordt niet zoals de Quillory-plugin. Controleer het adres waar artikelen naartoe gaan (Sites → Bewerken).`,
      `${ARTICLE} no responde como el plugin de Quillory. Revisa la dirección a la que se envían los artículos (Sitios → Editar).`,
    ],
    [
      `${INGEST} does not answer as the Quillory Laravel package does. Check the address articles are sent to (Sites → Edit).`,
      `${INGEST} antwoordt niet zoals het Laravel-pakket van Quillory. Controleer het adres waar artikelen naartoe gaan (Sites → Bewerken).`,
      `${INGEST} no responde como el paquete de Laravel de Quillory. Revisa la dirección a la que se envían los artículos (Sitios → Editar).`,
    ],
    [
      `${SHOPIFY} does not answer as the Quillory Shopify app does. Check the address articles are sent to (Sites → Edit).`,
      `${SHOPIFY} antwoordt niet zoals de Shopify-app van Quillory. Controleer het adres waar artikelen naartoe gaan (Sites → Bewerken).`,
      `${SHOPIFY} no responde como la app de Shopify de Quillory. Revisa la dirección a la que se envían los artículos (Sitios → Editar).`,
    ],
    [
      'The HTML of the article "Zeg "ja": nu" (id 12) is too complex to check safely, so the site was not exported. Simplify its deeply nested or repeated formatting and export again.',
      'De HTML van het artikel "Zeg "ja": nu" (id 12) is te complex om veilig te controleren, dus de site is niet geëxporteerd. Vereenvoudig de diep geneste of herhaalde opmaak ervan en exporteer opnieuw.',
      'El HTML del artículo "Zeg "ja": nu" (id 12) es demasiado complejo para comprobarlo con seguridad, así que el sitio no se exportó. Simplifica su formato muy anidado o repetido y vuelve a exportar.',
    ],
    [
      'The HTML of the article "Tents" (id 3) is larger than 6 MB, the most that can be checked safely at once, so the site was not exported. Shorten it and export again.',
      'De HTML van het artikel "Tents" (id 3) is groter dan 6 MB, het meeste dat in één keer veilig gecontroleerd kan worden, dus de site is niet geëxporteerd. Maak het korter en exporteer opnieuw.',
      'El HTML del artículo "Tents" (id 3) ocupa más de 6 MB, lo máximo que se puede comprobar con seguridad de una vez, así que el sitio no se exportó. Acórtalo y vuelve a exportar.',
    ],
  ])('%s', (core, dutch, spanish) => {
    expect([translate('nl', core), translate('es', core), translate('en', core)]).toEqual([
      dutch,
      spanish,
      core,
    ]);
  });

  it('leaves any other text as it is', () => {
    for (const text of [
      'Target site answered 500 Internal Server Error: down',
      'The server answered',
      'OpenAI answered',
    ])
      expect([translate('nl', text), translate('es', text)]).toEqual([text, text]);
  });

  it('finds every shape in itself, so none hides behind an earlier one', () => {
    for (const shape of CORE_TEXT_SHAPES) {
      const sample = shape
        .replace('{url}', 'https://a.test/x')
        .replace('{host}', 'a.test')
        .replace('{status}', '404 Not Found')
        .replace('{reply}', 'body')
        .replace('{title}', 'A title')
        .replace('{id}', '7')
        .replace('{n}', '2');
      expect(coreTextKey(sample)?.key).toBe(shape);
    }
  });
});

// Refusals that reach a screen, read on a Dutch and a Spanish screen.
describe('the core texts of refusals', () => {
  it.each([
    [
      'The field site_id is required',
      'Het veld site_id is verplicht',
      'El campo site_id es obligatorio',
    ],
    [
      'An entry with the same site_id, slug already exists',
      'Er bestaat al een item met dezelfde site_id, slug',
      'Ya existe una entrada con los mismos site_id, slug',
    ],
    [
      'The field site_id refers to an entry that does not exist',
      'Het veld site_id verwijst naar een item dat niet bestaat',
      'El campo site_id hace referencia a una entrada que no existe',
    ],
    [
      'Category not found for this site',
      'Categorie niet gevonden voor deze site',
      'No se encontró la categoría para este sitio',
    ],
    [
      'Quillory could not be reached',
      'Quillory is niet bereikbaar',
      'No se puede conectar con Quillory',
    ],
    [
      'Request failed with status 401',
      'Het verzoek mislukte met status 401',
      'La solicitud falló con el estado 401',
    ],
    [
      'Request to shop.test failed: Could not resolve host: shop.test',
      'Het verzoek aan shop.test is mislukt: Could not resolve host: shop.test',
      'La solicitud a shop.test falló: Could not resolve host: shop.test',
    ],
    // A failure quoted inside another reads in the same language.
    ['Brief 2: Topic not found', 'Brief 2: Onderwerp niet gevonden', 'Brief 2: Tema no encontrado'],
    [
      'Could not read the service account private key: The private key could not be read',
      'De privésleutel van het serviceaccount kon niet worden gelezen: De privésleutel kon niet worden gelezen',
      'No se pudo leer la clave privada de la cuenta de servicio: No se pudo leer la clave privada',
    ],
    // A step's failure: the step's name reads in the same language, a name of the user's as it is.
    [
      'Write the article: Request to api.test failed: timed out',
      'Het artikel schrijven: Het verzoek aan api.test is mislukt: er kwam niet op tijd antwoord',
      'Escribir el artículo: La solicitud a api.test falló: no llegó respuesta a tiempo',
    ],
    [
      'My own step: Topic not found',
      'My own step: Onderwerp niet gevonden',
      'My own step: Tema no encontrado',
    ],
    [
      'invalid args `id` for command `get_brief`: command get_brief missing required key id',
      'ongeldige invoer `id` voor opdracht `get_brief`: command get_brief missing required key id',
      'argumentos no válidos `id` para el comando `get_brief`: command get_brief missing required key id',
    ],
  ])('%s', (core, dutch, spanish) => {
    expect([translate('nl', core), translate('es', core), translate('en', core)]).toEqual([
      dutch,
      spanish,
      core,
    ]);
  });
});

describe('a failure on a screen', () => {
  afterEach(() => showLang('en'));

  it('reads in the language shown, whatever form it arrives in', () => {
    showLang('nl');
    expect(errorText('Category not found for this site')).toBe(
      'Categorie niet gevonden voor deze site',
    );
    expect(errorText(new Error('The field site_id is required'))).toBe(
      'Het veld site_id is verplicht',
    );
    showLang('es');
    expect(errorText({ message: 'Topic not found' })).toBe('Tema no encontrado');
    // Code that tells failures apart reads the core's own words.
    expect(failureText(new Error('Topic not found'))).toBe('Topic not found');
    showLang('en');
    expect(errorText('Topic not found')).toBe('Topic not found');
  });
});

// Faults of the program itself (start-up, internal calls, bugs) that no screen's command can
// meet in use.
const NEVER_SHOWN = new Set([
  'empty statement',
  'No home directory found',
  'unknown path',
  'Invalid port',
  'secrets not initialised',
  'Update.install called before Update.download',
  'A step type needs a name',
  'No database for the model settings',
  'The archive is already finished',
  'integer overflow',
  'HMAC key is too long',
  'HMAC-SHA256 failed',
  'SHA-256 failed',
  'RSA signing failed',
  'Data is too long',
  'Compression failed',
  'No secure random data available',
  'The encryption library could not start',
  'The signature library could not be started',
  'Unknown receiver exchange',
  'Site settings are not an object',
  'Invalid Base64: the last symbol is not canonical',
  'Invalid Base64: the length is not a multiple of 4',
  'Invalid service account JSON',
  'Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.',
]);

// The core's sources, each file's text by its path under src/.
function coreSources(): Map<string, string> {
  const src = join(__dirname, '../../../src');
  const files = new Map<string, string>();
  for (const file of readdirSync(src, { recursive: true }) as string[])
    if (/\.(cpp|h)$/.test(file)) files.set(file, readFileSync(join(src, file), 'utf8'));
  return files;
}

// A C++ string literal's text, its escapes read (adjacent literals joined).
const literalText = (source: string) =>
  [...source.matchAll(/"((?:[^"\\\n]|\\.)*)"/g)]
    .map((m) =>
      m[1]
        .replace(/\\u([0-9a-fA-F]{4})/g, (_, hex: string) => String.fromCharCode(parseInt(hex, 16)))
        .replace(/\\(.)/g, '$1'),
    )
    .join('');

// The texts the core throws through a constant (`throw Error(kNotConnected)`, `Error(invalid)`,
// `Error(std::string(kNoWebhook))`), each read where that constant is given its text: in the
// same file, or for a `k…` constant in any.
function namedFailureTexts(files: Map<string, string>): Set<string> {
  const defined = (text: string) =>
    [
      ...text.matchAll(
        /\b(?:constexpr|const)\s[\w:<>*\s]*?\b(\w+)(?:\[\])?\s*=\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+);/g,
      ),
    ].map((m) => ({ name: m[1], text: literalText(m[2]) }));
  const everywhere = [...files.values()].flatMap(defined).filter((d) => /^k[A-Z]/.test(d.name));
  const texts = new Set<string>();
  for (const text of files.values()) {
    const known = [...defined(text), ...everywhere];
    for (const m of text.matchAll(/\b[A-Za-z]*Error\((?:std::string\()?(?:\w+::)*(\w+)\)/g))
      for (const d of known) if (d.name === m[1]) texts.add(d.text);
  }
  return texts;
}

describe("the core's failure texts", () => {
  const files = coreSources();

  it('are each in the Dutch and the Spanish table', () => {
    const texts = new Set<string>();
    for (const text of files.values())
      for (const m of text.matchAll(/Error\("((?:[^"\\\n]|\\.)*)"\)/g)) texts.add(m[1]);
    expect(texts.size).toBeGreaterThan(100);
    const missing = [...texts].filter(
      (text) => !NEVER_SHOWN.has(text) && !(text in nl && text in es),
    );
    expect(missing).toEqual([]);
  });

  it.each([
    [
      "The update's signature could not be read",
      'De handtekening van de update kon niet worden gelezen',
      'No se pudo leer la firma de la actualización',
    ],
    [
      "The update's signature is not valid",
      'De handtekening van de update is ongeldig',
      'La firma de la actualización no es válida',
    ],
    [
      "The update's signature does not name version 0.1.2 for linux-x86_64",
      'De handtekening van de update noemt versie 0.1.2 voor linux-x86_64 niet',
      'La firma de la actualización no menciona la versión 0.1.2 para linux-x86_64',
    ],
  ])("the updater's %s reads in Dutch and Spanish", (text, dutch, spanish) => {
    expect([translate('nl', text), translate('es', text)]).toEqual([dutch, spanish]);
  });

  it('thrown through a name are each in the Dutch and the Spanish table', () => {
    const texts = namedFailureTexts(files);
    // The update's signature, read from the updater's own source, is among them.
    expect([...texts]).toContain("The update's signature could not be read");
    const missing = [...texts].filter(
      (text) => !NEVER_SHOWN.has(text) && !(text in nl && text in es),
    );
    expect(missing).toEqual([]);
  });
});
