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
