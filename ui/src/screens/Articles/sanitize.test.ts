// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { markOutsideLinks } from './links';
import { cleanPastedHtml, sanitizeArticleHtml } from './sanitize';

describe('the article sanitiser', () => {
  it.each([
    ['a script', '<p>a</p><script>window.hit=1</script>', '<p>a</p>'],
    ['an image error handler', '<img src="x" onerror="window.hit=1">', '<img src="x">'],
    ['a javascript: link', '<a href="javascript:window.hit=1">go</a>', '<a>go</a>'],
    [
      'a javascript: link with spaces and case',
      '<a href=" JaVa\tScript:alert(1)">go</a>',
      '<a>go</a>',
    ],
    ['an iframe', '<p>x</p><iframe src="https://evil.test"></iframe>', '<p>x</p>'],
    ['object and embed', '<object data="x.swf"></object><embed src="x.swf">', ''],
    ['a style element', '<style>p{color:red}</style><p>t</p>', '<p>t</p>'],
    ['srcdoc', '<div srcdoc="<script>1</script>">t</div>', '<div>t</div>'],
    ['a data: link', '<a href="data:text/html,<script>1</script>">x</a>', '<a>x</a>'],
    ['a data: source that is no image', '<img src="data:text/html;base64,PHA+">', '<img>'],
    ['an svg handler', '<svg><a xlink:href="javascript:1"><text>t</text></a></svg>', null],
  ])('removes %s', (_name, input, expected) => {
    const out = sanitizeArticleHtml(input);
    if (expected !== null) expect(out).toBe(expected);
    expect(out).not.toMatch(/script|onerror|javascript|iframe|srcdoc/i);
  });

  it.each([
    ['headings', '<h2>Intro</h2><h3>Part</h3><p>Text <strong>bold</strong> <em>it</em></p>'],
    ['lists', '<ul><li>one</li></ul><ol><li>two</li></ol>'],
    [
      'a table',
      '<table><thead><tr><th>A</th></tr></thead><tbody><tr><td>1</td></tr></tbody></table>',
    ],
    [
      'a link with its marks',
      '<a href="https://tent.test/x?a=1&amp;b=2" rel="nofollow noopener" target="_blank">t</a>',
    ],
    ['a relative link and a mail link', '<a href="/gear">g</a> <a href="mailto:a@b.test">m</a>'],
    ['an image', '<img src="https://img.test/a.webp" alt="A tent">'],
    ['an image as data', '<img src="data:image/png;base64,iVBORw0KGgo=" alt="">'],
    ['a placeholder', '<p>[INTERNAL_LINK: tents]</p>'],
  ])('keeps %s unchanged', (_name, html) => {
    expect(sanitizeArticleHtml(html)).toBe(html);
  });
});

describe('pasted HTML', () => {
  it('keeps text, links and images without their other attributes or scripts', () => {
    const pasted =
      '<meta charset="utf-8"><style>b{}</style><p style="color:red" class="x">Hi ' +
      '<a href="https://a.test" style="x" onclick="window.hit=1">link</a></p>' +
      '<script>window.hit=1</script><img src="https://i.test/a.png" alt="A" width="9">' +
      '<a href="javascript:alert(1)">bad</a>';
    expect(cleanPastedHtml(pasted)).toBe(
      '<p>Hi <a href="https://a.test">link</a></p><img src="https://i.test/a.png" alt="A"><a>bad</a>',
    );
  });
});

describe('link marking', () => {
  it.each([
    [
      'an outside link',
      '<a href="https://a.test">x</a>',
      '<a href="https://a.test" rel="nofollow noopener" target="_blank">x</a>',
    ],
    [
      'any case of http',
      '<a href="HTTP://a.test">x</a>',
      '<a href="HTTP://a.test" rel="nofollow noopener" target="_blank">x</a>',
    ],
    [
      'a link marked on purpose',
      '<a href="https://a.test" rel="noopener">x</a>',
      '<a href="https://a.test" rel="noopener">x</a>',
    ],
    ['a relative link', '<a href="/gear">x</a>', '<a href="/gear">x</a>'],
  ])('%s', (_name, html, marked) => {
    const root = document.createElement('div');
    root.innerHTML = html;
    markOutsideLinks(root);
    expect(root.innerHTML).toBe(marked);
  });
});
