// The core's failure texts that carry values, as they are keys of the text tables: a failure
// shown through `t` is found by its shape and read in the user's language, values unchanged.
// The first that fits wins, so a shape that fits more texts comes later.
export const CORE_TEXT_SHAPES: readonly string[] = [
  'Request to {host} failed: timed out',
  'The server answered {status}',
  'Your API answered {status}: {reply}',
  'Site answered {status}: {reply}',
  'The site sent this request on to {url}. Check the address articles are sent to (Sites → Edit).',
  '{url} does not answer as the Quillory plugin does. Check the address articles are sent to (Sites → Edit).',
  '{url} does not answer as the Quillory Laravel package does. Check the address articles are sent to (Sites → Edit).',
  '{url} does not answer as the Quillory Shopify app does. Check the address articles are sent to (Sites → Edit).',
  'The HTML of the article "{title}" (id {id}) is too complex to check safely, so the site was not exported. Simplify its deeply nested or repeated formatting and export again.',
  'The HTML of the article "{title}" (id {id}) is larger than 6 MB, the most that can be checked safely at once, so the site was not exported. Shorten it and export again.',
  'The target site made the translation at {url} but named no id for it, so an update would make a second post there. It is not sent again. If that post is no longer there, use "Publish as new post" beside this language.',
  '{url} answered {status}',
  'Request to {host} failed: {reason}',
  'Request failed with status {status}',
  'Refusing to fetch {url}: it leads to the local address {address}',
  'Invalid URL: {url}',
  'The field {field} is required',
  'The field {field} refers to an entry that does not exist',
  'One of the fields {fields} refers to an entry that does not exist',
  'An entry with the same {fields} already exists',
  'invalid args `{key}` for command `{command}`: {reason}',
  'Command {name} not found',
  'Command {name} not allowed by ACL',
  'Unknown site: {site}',
  '{name} must be at most 255 characters',
  'every price look-up failed: {error}',
  'WordPress answered {status}: {reply}',
  'Pixabay HTTP {status}',
  'Brief {n}: {error}',
  'Could not read the service account private key: {error}',
  'JWT signing failed: {error}',
  'The request body template is not valid JSON: {error}',
  "The update's signature does not name version {version} for {platform}",
  // A pipeline step's failure, led by the step's name (a built-in step's is a table key).
  '{step}: {error}',
];

// What each value may hold: an address, host or field is one word; a status is its number, with
// its reason phrase when the text has one; anything else, any text.
const VALUE: Record<string, string> = {
  url: '\\S+',
  host: '\\S+',
  address: '\\S+',
  field: '\\S+',
  key: '[^`]+',
  command: '[^`]+',
  n: '\\d+',
  status: '\\d+(?: [^:]+)?',
  id: '\\d+',
  step: '[^:\\n]+',
};

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

interface Shape {
  key: string;
  names: string[];
  pattern: RegExp;
}

let shapes: Shape[] | undefined;

function compiled(): Shape[] {
  shapes ??= CORE_TEXT_SHAPES.map((key) => {
    const names: string[] = [];
    const source = key
      .split(/(\{\w+\})/)
      .map((part) => {
        const name = /^\{(\w+)\}$/.exec(part)?.[1];
        if (name === undefined) return escape(part);
        names.push(name);
        return `(${VALUE[name] ?? '[\\s\\S]*'})`;
      })
      .join('');
    return { key, names, pattern: new RegExp(`^${source}$`) };
  });
  return shapes;
}

// The table key of a core text that carries values, and the values; undefined for any other.
export function coreTextKey(
  text: string,
): { key: string; params: Record<string, string> } | undefined {
  for (const { key, names, pattern } of compiled()) {
    const m = pattern.exec(text);
    if (m) return { key, params: Object.fromEntries(names.map((name, i) => [name, m[i + 1]])) };
  }
  return undefined;
}
