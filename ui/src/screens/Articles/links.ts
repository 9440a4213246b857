// Links to outside addresses open in a new tab and pass no ranking or opener; a link whose
// rel already holds "noopener" was marked by someone on purpose and stays as it is.
export function markOutsideLinks(root: ParentNode): void {
  for (const a of root.querySelectorAll('a[href]')) {
    const href = (a.getAttribute('href') ?? '').trim();
    if (!/^https?:/i.test(href)) continue;
    const rel = (a.getAttribute('rel') ?? '').toLowerCase().split(/\s+/);
    if (rel.includes('noopener')) continue;
    a.setAttribute('rel', 'nofollow noopener');
    a.setAttribute('target', '_blank');
  }
}

const ALLOWED_SCHEMES = ['http', 'https', 'mailto'];

// Whether "Add link" may use the address: web and mail addresses, and relative ones (no
// scheme). Browsers drop tabs and line breaks inside an address and control characters and
// spaces around it, so "java\tscript:" is read as the scheme it would open.
export function isAllowedLink(address: string): boolean {
  const cleaned = address.replace(/[\t\n\r]/g, '').replace(/^[\u0000-\u0020]+/, '');
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(cleaned);
  return scheme === null || ALLOWED_SCHEMES.includes(scheme[1].toLowerCase());
}
