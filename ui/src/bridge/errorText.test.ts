import { beforeAll, describe, expect, it } from 'vitest';
import { loadTable, translate } from '../i18n/translate';
import { CORE_TEXT_SHAPES, coreTextKey } from './errorText';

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
  ])('%s', (core, dutch, spanish) => {
    expect([translate('nl', core), translate('es', core), translate('en', core)]).toEqual([
      dutch,
      spanish,
      core,
    ]);
  });

  it('leaves any other text as it is', () => {
    for (const text of [
      'Request to shop.test failed: Could not resolve host: shop.test',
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
        .replace('{id}', '7');
      expect(coreTextKey(sample)?.key).toBe(shape);
    }
  });
});
