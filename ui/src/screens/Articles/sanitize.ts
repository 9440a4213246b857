import DOMPurify from 'dompurify';

// Article HTML comes from language models and web research. Before it enters the editable
// area (or a paste is inserted) it passes the same rules as the core's article sanitiser:
// these elements go with their content, every on* attribute and srcdoc go, and a URL
// attribute keeps only http, https, mailto or a relative address; data: only as an image's
// src. DOMPurify's allow-list does the rest (unknown elements and attributes go too).
const REMOVED = ['script', 'style', 'iframe', 'frame', 'object', 'embed', 'link', 'meta', 'base'];
const URL_ATTRIBUTES = new Set(['href', 'src', 'action', 'formaction', 'xlink:href']);
const SAFE_URL = /^(?:(?:https?|mailto):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;

const purifier = DOMPurify();
purifier.addHook('uponSanitizeAttribute', (node, data) => {
  if (!URL_ATTRIBUTES.has(data.attrName)) return;
  // Browsers ignore these before the scheme.
  const value = data.attrValue.replace(/[\u0000-\u0020]/g, '');
  const image = node.nodeName === 'IMG' && data.attrName === 'src';
  if (/^data:/i.test(value) ? !image || !/^data:image\//i.test(value) : !SAFE_URL.test(value))
    data.keepAttr = false;
});

const CONFIG = {
  FORBID_TAGS: REMOVED,
  FORBID_CONTENTS: [...REMOVED, 'noscript', 'template'],
  FORBID_ATTR: ['srcdoc', 'formaction', 'action'],
  ADD_ATTR: ['target'],
  ALLOW_DATA_ATTR: false,
};

export function sanitizeArticleHtml(html: string): string {
  return purifier.sanitize(html, CONFIG) as string;
}

// What a paste keeps: these elements go, every other element keeps only href, src and alt,
// and the result then passes the article rules above.
const PASTE_REMOVED = ['script', 'style', 'meta', 'link', 'iframe', 'object'];
const PASTE_KEPT = new Set(['href', 'src', 'alt']);

export function cleanPastedHtml(html: string): string {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  for (const el of doc.body.querySelectorAll(PASTE_REMOVED.join(','))) el.remove();
  for (const el of doc.body.querySelectorAll('*'))
    for (const attr of [...el.attributes])
      if (!PASTE_KEPT.has(attr.name.toLowerCase())) el.removeAttribute(attr.name);
  return sanitizeArticleHtml(doc.body.innerHTML);
}
